// Frames onto the window through GDI: the RGB565 buffers handed to SetDIBitsToDevice as they are (to
// StretchDIBits at a larger scale).
#pragma once
#include "core/window_scale.h"

// StartPlatform calls this once the window and the core's buffers exist (the window's HWND, and where the
// frame goes in it): chooses the pacing (DWM's composition or a timer) and logs it. False when the window has
// no device context.
bool StartPresenting(void* window, FramePlacement placement);
// EndPlatform calls this.
void EndPresenting();
// StartPlatform and the messages call this: the front buffer shown now (at start, and whenever the front
// buffer was drawn into).
void ShowFrontBuffer();
// The window's WM_PAINT calls this: the last frame shown, and black around it full screen, painted again into
// the uncovered part.
void RepaintWindow(void* paintDc);
// The window calls this when its scale changed (it moved to a monitor of another DPI): frames from now on at
// that placement; the window repaints itself.
void SetFramePlacement(FramePlacement placement);
