// encoding.h: Shift-JIS text walked character by character, each character converted by the system's
// ConvertShiftJisCharacter, and written out as UTF-8. Depends on nothing but the C++ library.
#include "core/shift_jis.h"

#include <cstring>

#include "encoding.h"

static bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

static bool IsTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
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
        *codePoint = ConvertShiftJisCharacter(text, 2);
        return 2;
    }
    *codePoint = ConvertShiftJisCharacter(text, 1);
    return 1;
}

// Appends code point c as UTF-8 if it fits with room for the terminator; false when it does not.
static bool AppendUtf8(long c, char* out, size_t outSize, size_t* length) {
    unsigned char bytes[4];
    size_t count;
    if (c < 0x80) {
        bytes[0] = static_cast<unsigned char>(c);
        count = 1;
    } else if (c < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        count = 2;
    } else if (c < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        count = 3;
    } else {
        bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        count = 4;
    }
    if (*length + count + 1 > outSize) return false;
    memcpy(out + *length, bytes, count);
    *length += count;
    return true;
}

// The whole string as UTF-8 in out (terminated), each single-byte '\' turned into '/' where isPath; its length,
// or -1 (and out empty) when it does not fit. Bytes that are no character are left out.
static int WriteShiftJisAsUtf8(const char* text, char* out, size_t outSize, bool isPath) {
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
    return WriteShiftJisAsUtf8(text, out, outSize, false);
}

int ConvertShiftJisPath(const char* path, char* out, size_t outSize) {
    return WriteShiftJisAsUtf8(path, out, outSize, true);
}
