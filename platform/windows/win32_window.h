// The game's window on Win32 and its messages: made at start, gone at the end.
#pragma once
#include "core/window_scale.h"

// StartPlatform calls this once the log is open, with the UTF-16 caption: the window class and the window,
// hidden. Windowed, a client area of width x height placed where a centred window's top-left corner would
// lie; full screen, a borderless window over the whole primary screen, the frame placed on it (the display's
// mode is left as it is). False (and the reason logged) when no window can be had; EndWindow then tidies up.
bool StartWindow(int width, int height, bool windowed, const wchar_t* caption);
// StartPlatform calls this last: the window appears (black) and is brought to the front.
void RevealWindow();
// EndPlatform calls this: the window and its class go.
void EndWindow();
// The present step and the mouse call this: the window's HWND.
void* GetWindowHandle();
// The present step and the mouse call this: where the frame is in the client area and at what scale (scale 1
// at (0, 0) in a window).
FramePlacement GetFramePlacement();
