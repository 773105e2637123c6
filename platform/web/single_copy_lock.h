// One running copy per page (origin) and caption in a browser: a Web Lock held while the copy runs, which the
// browser lets go when its tab goes.
#pragma once
#include <string>

#include "core/platform_steps.h"

// The steps call this before anything else, with the caption as UTF-8: Claimed when this is now the only copy
// with that caption, Refused when another tab or window of the page holds it, Unguarded (and why, in *why)
// when the browser has no locks for the page.
SingleCopyClaim ClaimSingleCopy(const char* caption, std::string* why);
// EndPlatform calls this last.
void ReleaseSingleCopy();
