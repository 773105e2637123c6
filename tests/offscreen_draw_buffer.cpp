// The core's drawing buffers, started at 600 x 400 without a window, with drawing going to the back buffer.
#include "offscreen_draw_buffer.h"

#include "core/draw_buffers.h"
#include "window.h"

namespace {
// Started before main: the core's buffer state needs no constructor of its own, so it is ready for this.
struct Offscreen {
    Offscreen() {
        StartDrawBuffers(kOffscreenWidth, kOffscreenHeight);
        SelectDrawTarget(DrawTargetBack);
    }
} offscreen;
}  // namespace

uint16_t ReadOffscreenPixel(int x, int y) {
    return GetDrawBuffer().pixels[y * kOffscreenWidth + x];
}

void FillOffscreen(uint16_t value) {
    DrawBuffer buffer = GetDrawBuffer();
    for (int i = 0; i < kOffscreenWidth * kOffscreenHeight; ++i) buffer.pixels[i] = value;
}

int CountOffscreenPixelsOtherThan(uint16_t value) {
    DrawBuffer buffer = GetDrawBuffer();
    int count = 0;
    for (int i = 0; i < kOffscreenWidth * kOffscreenHeight; ++i) count += buffer.pixels[i] != value;
    return count;
}
