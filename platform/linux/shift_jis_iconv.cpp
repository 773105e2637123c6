// Shift-JIS decoding through glibc's iconv (code page 932), one character at a time; the walk through the text
// and the UTF-8 are the core's. Depends on iconv.
#include "encoding.h"

#include <iconv.h>

#include <cstring>

#include "core/shift_jis.h"

static struct {
    iconv_t toUtf32 = reinterpret_cast<iconv_t>(-1);
    bool opened = false;
} encoding;

// One or two bytes of code page 932 to one code point, or -1.
static long ConvertCharacter(const char* bytes, int length) {
    if (!encoding.opened) {
        encoding.opened = true;
        encoding.toUtf32 = iconv_open("UTF-32LE", "CP932");
    }
    if (encoding.toUtf32 == reinterpret_cast<iconv_t>(-1)) return -1;
    char in[2];
    memcpy(in, bytes, static_cast<size_t>(length));
    unsigned char out[8];
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = static_cast<size_t>(length);
    size_t outLeft = sizeof out;
    iconv(encoding.toUtf32, nullptr, nullptr, nullptr, nullptr);
    if (iconv(encoding.toUtf32, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) return -1;
    if (inLeft != 0 || sizeof out - outLeft != 4) return -1;
    return static_cast<long>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned long>(out[3]) << 24));
}

int DecodeShiftJisChar(const char* text, long* codePoint) {
    return WalkShiftJisChar(text, codePoint, ConvertCharacter);
}

int ConvertShiftJisToUtf8(const char* text, char* out, size_t outSize) {
    return WriteShiftJisAsUtf8(text, out, outSize, false, ConvertCharacter);
}

int ConvertShiftJisPath(const char* path, char* out, size_t outSize) {
    return WriteShiftJisAsUtf8(path, out, outSize, true, ConvertCharacter);
}
