// One running copy per caption and display for each user, held by a lock the system drops when the copy dies.
#pragma once

// StartPlatform calls this before anything else: 0 when this is now the only copy with that identity, -1 when
// another copy holds it, 1 when no safe place for the lock could be found (the copy then runs unguarded).
int ClaimSingleCopy(const char* identity);
// EndPlatform calls this last.
void ReleaseSingleCopy();
