// The two drawing buffers (front and back, RGB565), which one drawing goes to, and which rows of the back
// buffer were drawn into: clearing touches only rows that hold something, and the present step compares only
// rows written since the last frame went on screen.
// Portable C++ only: no system, no library; the system's part shows the buffers, this file only keeps them.
#pragma once
#include <cstddef>
#include <cstdint>

// A block of 16-bit RGB565 pixels as the drawing code sees it.
struct DrawBuffer {
    uint16_t* pixels;  // null before the buffers are started
    int width;
    int height;
    int pitch;  // in pixels
};

// The platform's start calls this once the window exists: both buffers black, drawing going to the front one.
bool StartDrawBuffers(int width, int height);
// The platform's end calls this: the buffers are released and drawing goes nowhere.
void EndDrawBuffers();
// Whoever writes pixels it cannot name the rows of calls this: the buffer of the current drawing target, every
// row of it counted as drawn into.
DrawBuffer GetDrawBuffer();
// Picture and glyph drawing call this before they draw: the buffer of the current drawing target, rows
// [top, bottom) counted as drawn into (clipped to the buffer). They write no other rows.
DrawBuffer GetDrawBufferRows(int top, int bottom);
// Text drawing calls this before it draws anything: whether there is a drawing target at all.
bool HasDrawBuffer();
// The present step calls these to read what it shows.
const uint16_t* GetBackPixels();
const uint16_t* GetFrontPixels();
// The present step calls this: the buffers' size in pixels (0 x 0 before start).
void GetDrawBufferSize(int* width, int* height);
// The event step calls this every frame: true once if the front buffer was drawn into since the last call.
bool TakeFrontChanged();
// The present step calls this: true while nothing has drawn into (or cleared) the front buffer since the start,
// so that it is all black.
bool IsFrontBufferUntouched();
// The present step calls these: whether row y of the back buffer was written (drawn into or cleared) since
// the last call of ForgetBackRowsWritten.
bool IsBackRowWritten(int y);
void ForgetBackRowsWritten();
