// The present step's own work on the pixels: whether a frame is the one on screen already, and RGB565 to the
// window's 32-bit format, at the window's scale. Portable C++ only.
#pragma once
#include <cstddef>
#include <cstdint>

// The present step calls this before showing a frame: true when the pixels are those of the frame on screen,
// which then needs showing no more. One compare of the buffer.
bool IsFrameOnScreen(const uint16_t* pixels, size_t count);
// The present step calls this after showing a frame: those pixels are on screen now.
void NoteFrameOnScreen(const uint16_t* pixels, size_t count);
// The present step calls this when the screen's pixels are no longer known (start, end, a new surface).
void ForgetFrameOnScreen();

// The surface path calls this: `count` RGB565 pixels to 32-bit XRGB8888 (or ARGB8888 with alpha 255) pixels
// at `to`, in the processor's (little-endian) order, each 5- or 6-bit component widened by repeating its top
// bits, as SDL's blitter does. A loop the compiler vectorises.
void ConvertRgb565ToXrgb8888(const uint16_t* from, void* to, size_t count);
// The surface path calls this: a width x height frame of RGB565 pixels into 32-bit rows `pitch` bytes apart
// (4-byte aligned), widened as above, each pixel an N x N block at scale N (nearest neighbour): width * N by
// height * N pixels written.
void ConvertFrameToXrgb8888(const uint16_t* from, int width, int height, void* to, size_t pitch, int scale);
