// The present step's own work on the pixels: whether the back buffer is the frame on screen already (a frame
// skipped if so), and RGB565 to the window's 32-bit format, at the window's scale. Portable C++ only.
#pragma once
#include <cstddef>
#include <cstdint>

// The present step calls this before showing the back buffer: true when its pixels are those on screen, which
// then need showing no more. Compares nothing where the back buffer was drawn, since its last clear, by the same
// calls as the frame on screen and by nothing else; else only the rows written since the back buffer was last on
// screen (all of them after the front buffer was shown, or before anything was).
bool IsBackBufferOnScreen();
// The same, and where the back buffer is not on screen, the rows [*top, *bottom) from the first that differs
// from the frame on screen to the last, which alone need showing: all of them while that frame is not known.
// False, and nothing set, when no row differs.
bool FindBackRowsToShow(int* top, int* bottom);
// The present step calls this once it has shown the back buffer.
void NoteBackBufferOnScreen();
// The present step calls this when IsBackBufferOnScreen found the back buffer on screen already.
void NoteBackBufferFoundOnScreen();
// The present step calls this after showing the front buffer.
void NoteFrontBufferOnScreen();
// The present step calls this when the screen's pixels are no longer known (start, end).
void ForgetBufferOnScreen();
// The tests' and benchmarks' view: bytes of the back buffer compared with the frame on screen since the start.
size_t CountBytesCompared();
// PresentFrame calls this first, with whether the screen may show the back buffer already (a frame was shown
// since its start): true when the back buffer is the frame on screen already (noted here), which then costs only
// the wait for the refresh it stands for. Never so where it may not, so that the first frame is on screen when the
// log says so. Otherwise, where top and bottom are given, the rows that need showing, as FindBackRowsToShow gives
// them (all of them where the screen may not show it).
bool SkipFrameOnScreen(bool mayBeOnScreen, int* top = nullptr, int* bottom = nullptr);

// The surface path calls this: `count` RGB565 pixels to 32-bit XRGB8888 (or ARGB8888 with alpha 255) pixels
// at `to`, in the processor's (little-endian) order, each 5- or 6-bit component widened by repeating its top
// bits, as SDL's blitter does. A loop the compiler vectorises.
void ConvertRgb565ToXrgb8888(const uint16_t* from, void* to, size_t count);
// The surface path calls this: a width x height frame of RGB565 pixels into 32-bit rows `pitch` bytes apart
// (4-byte aligned), widened as above, each pixel an N x N block at scale N (nearest neighbour): width * N by
// height * N pixels written.
void ConvertFrameToXrgb8888(const uint16_t* from, int width, int height, void* to, size_t pitch, int scale);
// The Wayland path calls this at a fractional scale: the frame's rows [top, bottom) of RGB565 pixels into the
// rows of a toWidth x toHeight frame of 32-bit rows `pitch` bytes apart that show them, widened as above, by
// nearest neighbour: window pixel (x, y) shows game pixel (x * width / toWidth, y * height / toHeight), so that
// at 1.5 each game pixel is a block of 2 or 1 pixels across and down, 2 first. toWidth >= width.
void ConvertFrameToXrgb8888Stretched(const uint16_t* from, int width, int height, int top, int bottom, void* to,
                                     size_t pitch, int toWidth, int toHeight);
// The first of the toHeight rows of a stretched frame that shows the frame's row `row` of height (height for
// row = height): the rows [top, bottom) are shown by [FindStretchedRow(top), FindStretchedRow(bottom)).
int FindStretchedRow(int row, int height, int toHeight);
