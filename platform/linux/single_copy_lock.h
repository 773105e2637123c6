// One running copy per caption and display for each user, held by a lock the system drops when the copy dies.
#pragma once
#include <string>

// StartPlatform calls this for the identity of the display it is about to use, from DISPLAY and
// WAYLAND_DISPLAY: the X server by host and display number (":0", ":0.0" and "unix:0" are one server), else
// the Wayland socket.
std::string NameDisplayServer(const char* display, const char* wayland);

// StartPlatform calls this before anything else: 0 when this is now the only copy with that identity, -1 when
// another copy holds it, 1 when no safe place for the lock could be found (the copy then runs unguarded).
int ClaimSingleCopy(const char* identity);
// EndPlatform calls this last.
void ReleaseSingleCopy();
