// One running copy per user session: a named mutex derived from the caption, in the session's own namespace.
#pragma once

// StartPlatform calls this first, with the UTF-16 caption: true when this is the only copy (the mutex is
// ours until ReleaseSingleCopy), false when another copy holds it.
bool ClaimSingleCopy(const wchar_t* caption);
// EndPlatform calls this last.
void ReleaseSingleCopy();
