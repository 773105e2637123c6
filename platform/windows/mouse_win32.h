// The pointer against the game's window, followed from its messages.
#pragma once
#include <cstdint>

#include "core/window_scale.h"

// StartPlatform calls this once the window exists (its HWND, and where the frame is in it), EndMouse at the
// end.
void StartMouse(void* window, FramePlacement placement);
void EndMouse();
// The window calls this when its scale changed: the pointer read at the new placement.
void MoveMouseFrame(FramePlacement placement);
// The window hands every message it gets here first, with its WPARAM and LPARAM (those that do not concern the
// pointer are let be).
void FollowMouseMessage(unsigned message, uintptr_t wParam, intptr_t lParam);
