// One running copy per caption and display server for each user, held by a lock the system drops when the copy dies.
#pragma once
#include <string>

// StartPlatform calls this before anything else, with the caption and the display it is about to use (DISPLAY
// and WAYLAND_DISPLAY): 0 when this is now the only copy with that caption there (or there is no display at
// all, where the window cannot start either), -1 when another copy holds it, 1 when the lock could not be
// taken for a reason other than another copy, put into *why; the copy then runs unguarded.
int ClaimSingleCopy(const char* caption, const char* display, const char* wayland, std::string* why);
// EndPlatform calls this last; so does the end on a lost display. It never blocks and never talks to a server.
void ReleaseSingleCopy();
