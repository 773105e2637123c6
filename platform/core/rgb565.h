// The screen's pixel format, RGB565: what the drawing buffers, pictures and colours are made of.
#pragma once
#include <cstdint>

// MakeColor, the picture decoders and the tests call this: 8-bit red, green and blue truncated to RGB565.
inline uint16_t PackRgb565(int red, int green, int blue) {
    return static_cast<uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | ((blue & 0xF8) >> 3));
}
