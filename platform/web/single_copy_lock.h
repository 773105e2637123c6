// One running copy per page (origin) and caption in a browser: a Web Lock held while the copy runs, which the
// browser lets go when its tab goes.
#pragma once

// StartPlatform calls this before anything else: 0 when this is now the only copy with that name, -1 when
// another tab or window of the page holds it, 1 when the browser has no locks for the page (the copy then
// runs unguarded).
int ClaimSingleCopy(const char* name);
// EndPlatform calls this last.
void ReleaseSingleCopy();
