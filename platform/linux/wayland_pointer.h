// The pointer over a native Wayland window, as the compositor tells it to the window: started once the window
// exists, ended before it goes.
#pragma once

// The mouse calls this once the window exists, with its wl_display and wl_surface (as void*, from SDL's window
// information): the seat's pointer followed on an event queue of our own. false where there is no seat (the
// mouse reads SDL's state then).
bool StartWaylandPointer(void* display, void* surface);
// The mouse calls this before the window goes.
void EndWaylandPointer();
// The mouse calls these around a time in which no frame reads the pointer: our pointer let go, so that its
// events do not pile up unread, and taken again (the compositor tells a new pointer where it is over us).
void PauseWaylandPointer();
void ResumeWaylandPointer();
// The pointer now, in the surface's pixels, as the compositor gave them (rounded down to a whole pixel, never
// clamped to the surface: KWin gives its right edge, x = width, to the window, and while a button is held the
// pointer's moves outside it), or far outside while it is over another surface; the buttons held, as
// MouseButton bits. Takes in what has come for our pointer, without waiting.
int ReadWaylandPointer(int* x, int* y);
