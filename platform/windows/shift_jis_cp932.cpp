// Shift-JIS decoding through Windows' own code page 932 (MultiByteToWideChar), one character at a time: the
// same bytes decode the same on a system of any locale. Depends on kernel32 only.
#include <windows.h>

#include <cstring>

#include "encoding.h"
#include "windows/wide_text.h"

static bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

static bool IsTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// One or two bytes of code page 932 to one code point, or -1. Code page 932 has no character outside the
// Basic Multilingual Plane, so one UTF-16 unit is one character.
static long ConvertCharacter(const char* bytes, int length) {
    wchar_t wide[2];
    const int count = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (count != 1) return -1;
    return static_cast<long>(wide[0]);
}

int DecodeShiftJisChar(const char* text, long* codePoint) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    if (lead == 0) {
        *codePoint = -1;
        return 0;
    }
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    if (IsLeadByte(lead)) {
        // A lead byte needs a trail byte; at the terminator or before a byte that cannot trail, it stands alone.
        if (!IsTrailByte(static_cast<unsigned char>(text[1]))) {
            *codePoint = -1;
            return 1;
        }
        *codePoint = ConvertCharacter(text, 2);
        return 2;
    }
    // Code page 932 gives 0x80 and 0xA0 code points of their own where iconv has none: none of the game's
    // strings has them, and the single bytes Windows maps are kept.
    *codePoint = ConvertCharacter(text, 1);
    return 1;
}

// Appends code point c as UTF-8 if it fits with room for the terminator; false when it does not.
static bool AppendUtf8(long c, char* out, size_t outSize, size_t* length) {
    unsigned char bytes[3];
    size_t count;
    if (c < 0x80) {
        bytes[0] = static_cast<unsigned char>(c);
        count = 1;
    } else if (c < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        count = 2;
    } else {
        bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        count = 3;
    }
    if (*length + count + 1 > outSize) return false;
    memcpy(out + *length, bytes, count);
    *length += count;
    return true;
}

static int ConvertString(const char* text, char* out, size_t outSize, bool isPath) {
    if (outSize == 0) return -1;
    size_t length = 0;
    out[0] = '\0';
    long c;
    for (int taken; (taken = DecodeShiftJisChar(text, &c)) != 0; text += taken) {
        if (c < 0) continue;
        // Only a single-byte '\' separates folders; a trail byte of 0x5C is part of its character.
        if (isPath && c == '\\') c = '/';
        if (!AppendUtf8(c, out, outSize, &length)) {
            out[0] = '\0';
            return -1;
        }
    }
    out[length] = '\0';
    return static_cast<int>(length);
}

int ConvertShiftJisToUtf8(const char* text, char* out, size_t outSize) {
    return ConvertString(text, out, outSize, false);
}

int ConvertShiftJisPath(const char* path, char* out, size_t outSize) {
    return ConvertString(path, out, outSize, true);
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
