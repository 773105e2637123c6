// Walking Shift-JIS text and writing it out as UTF-8.
// Depends on nothing but the C++ library.
#include "core/shift_jis.h"

#include <cstring>

static bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

static bool IsTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

int WalkShiftJisChar(const char* text, long* codePoint, ConvertShiftJisBytes convert) {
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
        *codePoint = convert(text, 2);
        return 2;
    }
    *codePoint = convert(text, 1);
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

int WriteShiftJisAsUtf8(const char* text, char* out, size_t outSize, bool isPath, ConvertShiftJisBytes convert) {
    if (outSize == 0) return -1;
    size_t length = 0;
    out[0] = '\0';
    long c;
    for (int taken; (taken = WalkShiftJisChar(text, &c, convert)) != 0; text += taken) {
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
