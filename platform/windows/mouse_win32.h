// The live pointer against the game's window.
#pragma once
#include "core/window_scale.h"

// StartPlatform calls this once the window exists (its HWND, and where the frame is in it), EndMouse at the
// end.
void StartMouse(void* window, FramePlacement placement);
void EndMouse();
// The window calls this when its scale changed: the pointer read at the new placement.
void MoveMouseFrame(FramePlacement placement);
