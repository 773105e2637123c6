// One running copy per user session: a named mutex derived from the caption, in the session's own namespace.
#pragma once
#include <string>

#include "core/platform_steps.h"

// The steps call this first, with the caption as UTF-8: Claimed when this is the only copy (the mutex is ours
// until ReleaseSingleCopy), Refused when another copy holds it or the mutex cannot be made. Never Unguarded.
SingleCopyClaim ClaimSingleCopy(const char* caption, std::string* why);
// EndPlatform calls this last.
void ReleaseSingleCopy();
