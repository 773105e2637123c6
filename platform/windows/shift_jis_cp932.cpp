// Shift-JIS decoding through Windows' own code page 932 (MultiByteToWideChar), one character at a time: the
// same bytes decode the same on a system of any locale. Depends on kernel32 only.
#include <windows.h>

#include <string>

#include "core/shift_jis.h"
#include "encoding.h"
#include "windows/wide_text.h"

// One or two bytes of code page 932 to one code point, or -1. Code page 932 has no character outside the
// Basic Multilingual Plane, so one UTF-16 unit is one character.
static long ConvertCharacter(const char* bytes, int length) {
    wchar_t wide[2];
    const int count = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (count != 1) return -1;
    return static_cast<long>(wide[0]);
}

// Code page 932 gives 0x80 and 0xA0 code points of their own where iconv has none: none of the game's strings
// has them, and the single bytes Windows maps are kept.
int DecodeShiftJisChar(const char* text, long* codePoint) {
    return WalkShiftJisChar(text, codePoint, ConvertCharacter);
}

int ConvertShiftJisToUtf8(const char* text, char* out, size_t outSize) {
    return WriteShiftJisAsUtf8(text, out, outSize, false, ConvertCharacter);
}

int ConvertShiftJisPath(const char* path, char* out, size_t outSize) {
    return WriteShiftJisAsUtf8(path, out, outSize, true, ConvertCharacter);
}

std::wstring ConvertShiftJisToWide(const char* text) {
    std::wstring wide;
    long c;
    for (int taken; (taken = DecodeShiftJisChar(text, &c)) != 0; text += taken) {
        if (c >= 0) wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

std::string ConvertWideToUtf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(size) - 1);
    return utf8;
}

std::wstring ConvertUtf8ToWide(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (size <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], size);
    wide.resize(static_cast<size_t>(size) - 1);
    return wide;
}
