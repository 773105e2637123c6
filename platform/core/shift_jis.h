// Shift-JIS (code page 932) text walked character by character and written out as UTF-8: encoding.h's
// functions, the same on every system. Each system converts one character with its own tables.
#pragma once

// The system's part defines this; the walk calls it for each character: one or two bytes of code page 932
// (a lead byte and a byte that can trail it, or one byte that is no lead byte) to its code point, or -1 for
// none.
long ConvertShiftJisCharacter(const char* bytes, int length);
