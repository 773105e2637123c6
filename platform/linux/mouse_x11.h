// The mouse against the window it is read in: started once the window exists, ended before it goes.
#pragma once

// StartPlatform calls this once the window exists: the X11 display and window the pointer is read against, or
// null and 0; else the Wayland display and surface (as void*) it is read on, or null to read it through SDL;
// and the window's scale, by which positions are divided.
void StartMouse(void* x11Display, unsigned long x11Window, void* waylandDisplay, void* waylandSurface,
                int scale);
// EndPlatform calls this before the window goes: the mouse reads nothing from then on.
void EndMouse();
// The events call these around a time in which no frame runs (the window inactive or minimised): the mouse
// stops following the pointer's changes, and follows them again, its next reading a query of the pointer.
void PauseMouse();
void ResumeMouse();
