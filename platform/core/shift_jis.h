// Shift-JIS (code page 932) text walked character by character and written out as UTF-8: the part of the
// encoding that is the same on every system. Each system converts one character with its own tables.
#pragma once
#include <cstddef>

// A system's own conversion of one character's bytes (1 or 2) to its code point, or -1 for none.
using ConvertShiftJisBytes = long (*)(const char* bytes, int length);

// DecodeShiftJisChar calls this: the bytes the character at text takes (0 at the terminator, else 1 or 2) and
// its code point in *codePoint through convert, or -1 there for a byte that is no character. A lead byte
// before the terminator or before a byte that cannot trail stands alone. Never reads past the terminator.
int WalkShiftJisChar(const char* text, long* codePoint, ConvertShiftJisBytes convert);
// ConvertShiftJisToUtf8 and ConvertShiftJisPath call this with the system's conversion: the whole string as
// UTF-8 in out (terminated), each single-byte '\' turned into '/' where isPath; its length, or -1 (and out
// empty) when it does not fit. Bytes that are no character are left out.
int WriteShiftJisAsUtf8(const char* text, char* out, size_t outSize, bool isPath, ConvertShiftJisBytes convert);
