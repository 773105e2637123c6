// The core's 600 x 400 drawing buffers started without a window, for tests and benchmarks of pictures and text.
#pragma once
#include <cstdint>

constexpr int kOffscreenWidth = 600;
constexpr int kOffscreenHeight = 400;

// Tests call this to read what was drawn: pixel (x, y) in RGB565.
uint16_t ReadOffscreenPixel(int x, int y);
// Tests call this to fill the whole buffer with one value before a draw.
void FillOffscreen(uint16_t value);
// Tests call this: how many pixels differ from value.
int CountOffscreenPixelsOtherThan(uint16_t value);
