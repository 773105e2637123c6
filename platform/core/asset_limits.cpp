// The one format a sound file may be in, told from its first bytes.
// Depends on nothing but the C++ library.
#include "core/asset_limits.h"

#include <cstring>

bool LooksLikeMp3(const unsigned char* bytes, size_t size) {
    const bool tagged = size >= 3 && memcmp(bytes, "ID3", 3) == 0;
    const bool framed = size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE6) == 0xE2;
    return tagged || framed;
}
