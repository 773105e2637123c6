// Comparing the back buffer with the frame on screen, row by written row, and widening RGB565 to 32 bits.
// Depends on nothing but the C++ library.
#include "core/frame_conversion.h"

#include "core/draw_buffers.h"

#include <cstring>
#include <memory>

static struct {
    std::unique_ptr<uint16_t[]> pixels;  // a copy of the frame on screen, or null when unknown
    int width = 0;
    int height = 0;
    bool isBack = false;  // the copy is of the back buffer: its rows not written since are equal to it
} onScreen;

// Whether the copy matches the buffers' size and holds the back buffer as it was when last on screen.
static bool IsBackCopy(int width, int height) {
    return onScreen.pixels && onScreen.isBack && onScreen.width == width && onScreen.height == height;
}

bool IsBackBufferOnScreen() {
    int width, height;
    GetDrawBufferSize(&width, &height);
    const uint16_t* back = GetBackPixels();
    if (!back || !onScreen.pixels || onScreen.width != width || onScreen.height != height) return false;
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint16_t);
    if (!onScreen.isBack) return memcmp(onScreen.pixels.get(), back, rowBytes * height) == 0;
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y) * width;
        if (IsBackRowWritten(y) && memcmp(onScreen.pixels.get() + at, back + at, rowBytes) != 0) return false;
    }
    return true;
}

// Copies the buffer's rows into the record; with `written` only, just the rows written since the last note.
static void CopyRows(const uint16_t* pixels, int width, int height, bool writtenOnly) {
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint16_t);
    if (!writtenOnly) {
        memcpy(onScreen.pixels.get(), pixels, rowBytes * height);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y) * width;
        if (IsBackRowWritten(y)) memcpy(onScreen.pixels.get() + at, pixels + at, rowBytes);
    }
}

// Makes room for a copy of the buffers' size.
static void SizeCopy(int width, int height) {
    if (onScreen.pixels && onScreen.width == width && onScreen.height == height) return;
    onScreen.pixels.reset(new uint16_t[static_cast<size_t>(width) * height]);
    onScreen.width = width;
    onScreen.height = height;
    onScreen.isBack = false;
}

void NoteBackBufferOnScreen() {
    int width, height;
    GetDrawBufferSize(&width, &height);
    if (!GetBackPixels()) return;
    const bool rowsKnown = IsBackCopy(width, height);
    SizeCopy(width, height);
    CopyRows(GetBackPixels(), width, height, rowsKnown);
    onScreen.isBack = true;
    ForgetBackRowsWritten();
}

void NoteBackBufferFoundOnScreen() {
    // Equal to the copy, which therefore holds the back buffer now, whichever buffer it was taken from.
    onScreen.isBack = true;
    ForgetBackRowsWritten();
}

void NoteFrontBufferOnScreen() {
    int width, height;
    GetDrawBufferSize(&width, &height);
    if (!GetFrontPixels()) return;
    SizeCopy(width, height);
    CopyRows(GetFrontPixels(), width, height, false);
    onScreen.isBack = false;
}

void ForgetBufferOnScreen() {
    onScreen.pixels.reset();
    onScreen.width = onScreen.height = 0;
    onScreen.isBack = false;
}

// Worked in 16-bit lanes, each component widened in place and each pixel written as its two 16-bit halves
// (green-blue, then alpha-red: a little-endian XRGB8888 word), so that the vectoriser handles twice the pixels
// per instruction that 32-bit arithmetic would give it and pairs the halves with unpack instructions. Where the
// compiler can make a second version for AVX2 processors, the one the processor runs is picked at load time.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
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
