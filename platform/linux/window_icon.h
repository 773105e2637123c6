// The window's icon, from pictures built into the program.
#pragma once

struct SDL_Window;

// StartPlatform's decoration of the window calls this: the icon at 48 and 32 pixels set on the window (on X11
// both in _NET_WM_ICON, for window managers and task lists that do not look up the desktop entry). Nothing
// happens, and the log says why, where the pictures cannot be decoded.
void SetWindowIcon(SDL_Window* window);
