// One running copy per caption and display server for each user, held by a lock the system drops when the copy dies.
#pragma once
#include <string>

#include "core/platform_steps.h"

// The steps call this before anything else, with the caption as UTF-8: ClaimSingleCopyOn the displays that
// DISPLAY and WAYLAND_DISPLAY name, *why for Unguarded in the log's words.
SingleCopyClaim ClaimSingleCopy(const char* caption, std::string* why);
// ClaimSingleCopy and the tests call this, with the displays the copy is about to use: Claimed when this is now
// the only copy with that caption there (or there is no display at all, where the window cannot start
// either), Refused when another copy holds it, Unguarded when the lock could not be taken for a reason other
// than another copy, put into *why.
SingleCopyClaim ClaimSingleCopyOn(const char* caption, const char* display, const char* wayland, std::string* why);
// EndPlatform calls this last; so does the end on a lost display. It never blocks and never talks to a server.
void ReleaseSingleCopy();
