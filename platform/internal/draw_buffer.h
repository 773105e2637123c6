// The drawing target as the picture and text code see it: a block of 16-bit RGB565 pixels.
#pragma once
#include <cstdint>

struct DrawBuffer {
    uint16_t* pixels;  // null before the platform has started
    int width;
    int height;
    int pitch;  // in pixels
};

// Picture and text drawing call this for every draw: the buffer of the current drawing target.
DrawBuffer GetDrawBuffer();
