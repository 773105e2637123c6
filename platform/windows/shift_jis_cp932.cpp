// Shift-JIS decoding through Windows' own code page 932 (MultiByteToWideChar), one character at a time: the
// same bytes decode the same on a system of any locale. ConvertShiftJisCharacter for the core's encoding.h,
// which walks the text and writes the UTF-8. Depends on kernel32 only.
#include <windows.h>

#include "core/shift_jis.h"

// Code page 932 has no character outside the Basic Multilingual Plane, so one UTF-16 unit is one character. It
// gives 0x80 and 0xA0 code points of their own where iconv has none: none of the game's strings has them, and
// the single bytes Windows maps are kept.
long ConvertShiftJisCharacter(const char* bytes, int length) {
    wchar_t wide[2];
    const int count = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (count != 1) return -1;
    return static_cast<long>(wide[0]);
}
