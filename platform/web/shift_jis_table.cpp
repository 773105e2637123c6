// Shift-JIS decoding by the table of code page 932 that the Linux build's iconv gives, made at build time
// (tools/web/make_text_data): the same characters as on Linux for every byte sequence. ConvertShiftJisCharacter
// for the core's encoding.h, which walks the text and writes the UTF-8. Depends on nothing but the table.
#include <cstdint>

#include "core/shift_jis.h"

namespace {
#include "shift_jis_table.inc"

constexpr uint16_t kNoCharacter = 0xFFFF;
}  // namespace

// The walk hands over a lead byte and a trail byte (0x40 to 0xFC), or one byte that is no lead byte.
long ConvertShiftJisCharacter(const char* bytes, int length) {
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
