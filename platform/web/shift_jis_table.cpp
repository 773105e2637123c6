// Shift-JIS decoding by the table of code page 932 that the Linux build's iconv gives, made at build time
// (tools/web/make_text_data): the same characters as on Linux for every byte sequence. The walk through the
// text and the UTF-8 are the core's. Depends on nothing but the table.
#include "encoding.h"

#include <cstdint>

#include "core/shift_jis.h"

namespace {
#include "shift_jis_table.inc"

constexpr uint16_t kNoCharacter = 0xFFFF;
}  // namespace

// One or two bytes of code page 932 to one code point, or -1. The walk hands over a lead byte and a trail byte
// (0x40 to 0xFC), or one byte that is no lead byte.
static long ConvertCharacter(const char* bytes, int length) {
    const unsigned char first = static_cast<unsigned char>(bytes[0]);
    uint16_t found = kNoCharacter;
    if (length == 1) {
        found = kShiftJisSingleBytes[first];
    } else {
        const unsigned char second = static_cast<unsigned char>(bytes[1]);
        const int lead = first <= 0x9F ? first - 0x81 : first - 0xE0 + 31;
        if (lead >= 0 && lead < 60 && second >= 0x40 && second <= 0xFC) found = kShiftJisPairs[lead * 189 + (second - 0x40)];
    }
    return found == kNoCharacter ? -1 : found;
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
