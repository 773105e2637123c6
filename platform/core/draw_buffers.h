// The two drawing buffers (front and back, RGB565) and which one drawing goes to.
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
// Picture and text drawing call this for every draw: the buffer of the current drawing target.
DrawBuffer GetDrawBuffer();
// The present step calls these to read what it shows.
const uint16_t* GetBackPixels();
const uint16_t* GetFrontPixels();
// The present step calls this: the buffers' size in pixels (0 x 0 before start).
void GetDrawBufferSize(int* width, int* height);
// The event step calls this every frame: true once if the front buffer was drawn into since the last call.
bool TakeFrontChanged();
