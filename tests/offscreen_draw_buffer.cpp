// The platform's drawing buffer, replaced by a plain array.
#include "offscreen_draw_buffer.h"

#include "internal/draw_buffer.h"

static struct {
    uint16_t pixels[kOffscreenWidth * kOffscreenHeight];
} offscreen;

DrawBuffer GetDrawBuffer() {
    return DrawBuffer{offscreen.pixels, kOffscreenWidth, kOffscreenHeight, kOffscreenWidth};
}

uint16_t ReadOffscreenPixel(int x, int y) {
    return offscreen.pixels[y * kOffscreenWidth + x];
}

void FillOffscreen(uint16_t value) {
    for (uint16_t& pixel : offscreen.pixels) pixel = value;
}

int CountOffscreenPixelsOtherThan(uint16_t value) {
    int count = 0;
    for (uint16_t pixel : offscreen.pixels) count += pixel != value;
    return count;
}
