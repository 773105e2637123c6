// Comparing a frame with the one on screen, and widening RGB565 to 32 bits.
// Depends on nothing but the C++ library.
#include "core/frame_conversion.h"

#include <cstring>
#include <memory>

static struct {
    std::unique_ptr<uint16_t[]> pixels;  // the frame on screen, or null when unknown
    size_t count = 0;
} onScreen;

bool IsFrameOnScreen(const uint16_t* pixels, size_t count) {
    return onScreen.pixels && onScreen.count == count && memcmp(onScreen.pixels.get(), pixels, count * 2) == 0;
}

void NoteFrameOnScreen(const uint16_t* pixels, size_t count) {
    if (!onScreen.pixels || onScreen.count != count) {
        onScreen.pixels.reset(new uint16_t[count]);
        onScreen.count = count;
    }
    memcpy(onScreen.pixels.get(), pixels, count * 2);
}

void ForgetFrameOnScreen() {
    onScreen.pixels.reset();
    onScreen.count = 0;
}

void ConvertRgb565ToXrgb8888(const uint16_t* __restrict from, uint32_t* __restrict to, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = from[i];
        const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
        to[i] = 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
}
