// The live pointer against the game's window.
#pragma once
#include "core/window_scale.h"

// StartPlatform calls this once the window exists (its HWND, and where the frame is in it), DetachMouse at the
// end.
void AttachMouse(void* window, FramePlacement placement);
void DetachMouse();
// The window calls this when its scale changed: the pointer read at the new placement.
void MoveMouseFrame(FramePlacement placement);
