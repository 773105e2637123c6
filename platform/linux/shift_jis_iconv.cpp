// Shift-JIS decoding through glibc's iconv (code page 932), one character at a time.
#include "encoding.h"

#include <iconv.h>

#include <cstring>

static struct {
    iconv_t toUtf32 = reinterpret_cast<iconv_t>(-1);
    bool opened = false;
} encoding;

static bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

static bool IsTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// One or two bytes of code page 932 to one code point, or -1.
static long ConvertCharacter(const char* bytes, size_t length) {
    if (!encoding.opened) {
        encoding.opened = true;
        encoding.toUtf32 = iconv_open("UTF-32LE", "CP932");
    }
    if (encoding.toUtf32 == reinterpret_cast<iconv_t>(-1)) return -1;
    char in[2];
    memcpy(in, bytes, length);
    unsigned char out[8];
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = length;
    size_t outLeft = sizeof out;
    iconv(encoding.toUtf32, nullptr, nullptr, nullptr, nullptr);
    if (iconv(encoding.toUtf32, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) return -1;
    if (inLeft != 0 || sizeof out - outLeft != 4) return -1;
    return static_cast<long>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned long>(out[3]) << 24));
}

int DecodeShiftJisChar(const char* text, long* codePoint) {
    unsigned char lead = static_cast<unsigned char>(text[0]);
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
    *codePoint = ConvertCharacter(text, 1);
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
