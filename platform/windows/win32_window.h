// The game's window on Win32 and its messages: made at start, gone at the end.
#pragma once

// StartPlatform calls this once the log is open, with the UTF-16 caption: the window class and the window,
// hidden, with a client area of width x height placed where a centred window's top-left corner would lie.
// False (and the reason logged) when no window can be had; EndWindow then tidies up.
bool StartWindow(int width, int height, const wchar_t* caption);
// StartPlatform calls this last: the window appears (black) and is brought to the front.
void RevealWindow();
// EndPlatform calls this: the window and its class go.
void EndWindow();
// The present step and the mouse call this: the window's HWND.
void* GetWindowHandle();
