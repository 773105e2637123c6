// The largest picture a file may declare, and the one format a sound file may be in, told from its first bytes.
// Depends on nothing but the C++ library.
#include "core/asset_limits.h"

#include <cstdio>
#include <cstring>

bool CheckDeclaredPictureSize(unsigned long width, unsigned long height, char* reason, size_t reasonSize) {
    if (static_cast<unsigned long long>(width) * height <= kMaxPicturePixels) return true;
    snprintf(reason, reasonSize, "it declares %lu x %lu pixels, more than the %llu a picture may have", width, height,
             kMaxPicturePixels);
    return false;
}

bool LooksLikeMp3(const unsigned char* bytes, size_t size) {
    const bool tagged = size >= 3 && memcmp(bytes, "ID3", 3) == 0;
    const bool framed = size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE6) == 0xE2;
    return tagged || framed;
}
