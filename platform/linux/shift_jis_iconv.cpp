// Shift-JIS decoding through glibc's iconv (code page 932), one character at a time: ConvertShiftJisCharacter
// for the core's encoding.h, which walks the text and writes the UTF-8. Depends on iconv.
#include <iconv.h>

#include <cstring>

#include "core/shift_jis.h"

static struct {
    iconv_t toUtf32 = reinterpret_cast<iconv_t>(-1);
    bool opened = false;
} encoding;

long ConvertShiftJisCharacter(const char* bytes, int length) {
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
