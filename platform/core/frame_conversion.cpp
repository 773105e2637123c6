// Comparing a frame with the one on screen, and widening RGB565 to 32 bits, at a scale.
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

// Worked in 16-bit lanes, each component widened in place and each pixel written as its two 16-bit halves
// (green-blue, then alpha-red: a little-endian XRGB8888 word), so that the vectoriser handles twice the pixels
// per instruction that 32-bit arithmetic would give it and pairs the halves with unpack instructions. Where the
// compiler can make a second version for AVX2 processors, the one the processor runs is picked at load time.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
__attribute__((target_clones("avx2", "default")))
#endif
void ConvertRgb565ToXrgb8888(const uint16_t* __restrict from, void* __restrict to, size_t count) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are written as little-endian halves");
    uint16_t* __restrict halves = static_cast<uint16_t*>(to);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t p = from[i];
        const uint16_t red = static_cast<uint16_t>(((p >> 8) & 0xF8) | (p >> 13));
        const uint16_t green = static_cast<uint16_t>(((p >> 3) & 0xFC) | ((p >> 9) & 0x03));
        const uint16_t blue = static_cast<uint16_t>(((p << 3) & 0xF8) | ((p >> 2) & 0x07));
        halves[2 * i] = static_cast<uint16_t>((green << 8) | blue);
        halves[2 * i + 1] = static_cast<uint16_t>(0xFF00 | red);
    }
}

// Repeats each 32-bit pixel `scale` times along the row. Kept apart from the widening so that both stay loops
// the vectoriser knows; scale 2, a 200 % desktop, gets a loop of its own.
static void RepeatPixels(const uint32_t* __restrict from, uint32_t* __restrict to, int count, int scale) {
    if (scale == 2) {
        for (int i = 0; i < count; ++i) to[2 * i] = to[2 * i + 1] = from[i];
        return;
    }
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < scale; ++k) to[i * scale + k] = from[i];
    }
}

void ConvertFrameToXrgb8888(const uint16_t* from, int width, int height, void* to, size_t pitch, int scale) {
    unsigned char* rows = static_cast<unsigned char*>(to);
    const size_t rowPixels = static_cast<size_t>(width);
    if (scale <= 1) {
        if (pitch == rowPixels * 4) {
            ConvertRgb565ToXrgb8888(from, rows, rowPixels * height);
            return;
        }
        for (int y = 0; y < height; ++y) ConvertRgb565ToXrgb8888(from + y * rowPixels, rows + y * pitch, rowPixels);
        return;
    }
    // Each row is widened into the last window row of its block, which is free until the block is complete,
    // repeated from there into the first, and the first copied into the rest (the last included).
    const size_t scaledBytes = rowPixels * 4 * scale;
    for (int y = 0; y < height; ++y) {
        unsigned char* first = rows + static_cast<size_t>(y) * scale * pitch;
        unsigned char* last = first + static_cast<size_t>(scale - 1) * pitch;
        ConvertRgb565ToXrgb8888(from + y * rowPixels, last, rowPixels);
        RepeatPixels(reinterpret_cast<const uint32_t*>(last), reinterpret_cast<uint32_t*>(first), width, scale);
        for (int k = 1; k < scale; ++k) memcpy(first + k * pitch, first, scaledBytes);
    }
}
