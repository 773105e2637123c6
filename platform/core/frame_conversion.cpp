// Comparing the back buffer with the frame on screen, row by written row (a frame skipped where they match), and
// widening RGB565 to 32 bits, at a scale.
// Depends on nothing but the C++ library.
#include "core/frame_conversion.h"

#include "core/draw_buffers.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {
struct FreeMemory {
    void operator()(void* memory) const { free(memory); }
};
}  // namespace

static struct {
    // A copy of the frame on screen, or null when unknown. From calloc: black before anything is copied in.
    std::unique_ptr<uint16_t[], FreeMemory> pixels;
    int width = 0;
    int height = 0;
    bool isBack = false;  // the copy is of the back buffer: its rows not written since are equal to it
    size_t bytesCompared = 0;
} onScreen;

// Whether the copy matches the buffers' size and holds the back buffer as it was when last on screen.
static bool IsBackCopy(int width, int height) {
    return onScreen.pixels && onScreen.isBack && onScreen.width == width && onScreen.height == height;
}

bool FindBackRowsToShow(int* top, int* bottom) {
    int width, height;
    GetDrawBufferSize(&width, &height);
    // Drawn by the same calls as the frame on screen, over a cleared buffer, the back buffer has its pixels (and
    // may not have been cleared and drawn at all: reading it would make the clear it put off).
    if (HasDrawBuffer() && IsBackCopy(width, height) && AreBackDrawCallsKept()) return false;
    const uint16_t* back = GetBackPixels();
    if (!back || !onScreen.pixels || onScreen.width != width || onScreen.height != height) {
        *top = 0;
        *bottom = height;
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint16_t);
    // Rows of the back buffer not written since it was on screen are as they were then.
    auto differs = [&](int y) {
        if (onScreen.isBack && !IsBackRowWritten(y)) return false;
        const size_t at = static_cast<size_t>(y) * width;
        onScreen.bytesCompared += rowBytes;
        return memcmp(onScreen.pixels.get() + at, back + at, rowBytes) != 0;
    };
    int first = 0;
    while (first < height && !differs(first)) ++first;
    if (first == height) return false;
    int last = height - 1;
    while (last > first && !differs(last)) --last;
    *top = first;
    *bottom = last + 1;
    return true;
}

bool IsBackBufferOnScreen() {
    int top, bottom;
    return HasDrawBuffer() && !FindBackRowsToShow(&top, &bottom);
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

// Makes room for a copy of the buffers' size: false when there was none, the room made then being black.
static bool SizeCopy(int width, int height) {
    if (onScreen.pixels && onScreen.width == width && onScreen.height == height) return true;
    onScreen.pixels.reset(static_cast<uint16_t*>(calloc(static_cast<size_t>(width) * height, sizeof(uint16_t))));
    if (!onScreen.pixels) throw std::bad_alloc();
    onScreen.width = width;
    onScreen.height = height;
    onScreen.isBack = false;
    return false;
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
    KeepBackDrawCalls();
}

void NoteBackBufferFoundOnScreen() {
    // Equal to the copy, which therefore holds the back buffer now, whichever buffer it was taken from.
    onScreen.isBack = true;
    ForgetBackRowsWritten();
    KeepBackDrawCalls();
}

void NoteFrontBufferOnScreen() {
    int width, height;
    GetDrawBufferSize(&width, &height);
    if (!GetFrontPixels()) return;
    // A new copy is black already, as a front buffer nothing has drawn into is.
    if (SizeCopy(width, height) || !IsFrontBufferUntouched()) CopyRows(GetFrontPixels(), width, height, false);
    onScreen.isBack = false;
    ForgetBackDrawCalls();
}

void ForgetBufferOnScreen() {
    onScreen.pixels.reset();
    onScreen.width = onScreen.height = 0;
    onScreen.isBack = false;
    ForgetBackDrawCalls();
}

size_t CountBytesCompared() {
    return onScreen.bytesCompared;
}

bool SkipFrameOnScreen(bool mayBeOnScreen, int* top, int* bottom) {
    int width, height;
    GetDrawBufferSize(&width, &height);
    int first = 0, end = height;
    if (mayBeOnScreen && HasDrawBuffer() && !FindBackRowsToShow(&first, &end)) {
        NoteBackBufferFoundOnScreen();
        return true;
    }
    if (top) *top = first;
    if (bottom) *bottom = end;
    return false;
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

int FindStretchedRow(int row, int height, int toHeight) {
    return static_cast<int>((static_cast<long long>(row) * toHeight + height - 1) / height);
}

void ConvertFrameToXrgb8888Stretched(const uint16_t* from, int width, int height, int top, int bottom, void* to,
                                     size_t pitch, int toWidth, int toHeight) {
    unsigned char* rows = static_cast<unsigned char*>(to);
    const int first = FindStretchedRow(top, height, toHeight), end = FindStretchedRow(bottom, height, toHeight);
    int widened = -1;  // the frame's row the window row before holds
    for (int y = first; y < end; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * pitch);
        const int source = static_cast<int>(static_cast<long long>(y) * height / toHeight);
        if (source == widened) {
            memcpy(row, rows + static_cast<size_t>(y - 1) * pitch, static_cast<size_t>(toWidth) * 4);
            continue;
        }
        // Widened into the row's last `width` pixels, then spread from the left: pixel x reads from at least x
        // onwards, which nothing has overwritten yet.
        uint32_t* tail = row + (toWidth - width);
        ConvertRgb565ToXrgb8888(from + static_cast<size_t>(source) * width, tail, static_cast<size_t>(width));
        for (int x = 0; x < toWidth; ++x) row[x] = tail[static_cast<long long>(x) * width / toWidth];
        widened = source;
    }
}
