// The two drawing buffers, drawing-target selection, clearing and colours.
// Depends on nothing but the C++ library.
#include "core/draw_buffers.h"

#include <cstring>
#include <memory>

#include "core/rgb565.h"
#include "window.h"

// Constant-initialised (no constructor runs), so that it is usable from any other file's static start.
static struct {
    std::unique_ptr<uint16_t[]> back;
    std::unique_ptr<uint16_t[]> front;
    int width = 0;
    int height = 0;
    DrawTarget target = DrawTargetFront;
    bool frontChanged = false;
} buffers;

bool StartDrawBuffers(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const size_t count = static_cast<size_t>(width) * height;
    buffers.back.reset(new uint16_t[count]());
    buffers.front.reset(new uint16_t[count]());
    buffers.width = width;
    buffers.height = height;
    buffers.target = DrawTargetFront;
    buffers.frontChanged = false;
    return true;
}

void EndDrawBuffers() {
    buffers.back.reset();
    buffers.front.reset();
    buffers.width = buffers.height = 0;
    buffers.frontChanged = false;
}

DrawBuffer GetDrawBuffer() {
    if (!buffers.back) return DrawBuffer{nullptr, 0, 0, 0};
    if (buffers.target == DrawTargetFront) buffers.frontChanged = true;
    uint16_t* pixels = buffers.target == DrawTargetBack ? buffers.back.get() : buffers.front.get();
    return DrawBuffer{pixels, buffers.width, buffers.height, buffers.width};
}

const uint16_t* GetBackPixels() {
    return buffers.back.get();
}

const uint16_t* GetFrontPixels() {
    return buffers.front.get();
}

void GetDrawBufferSize(int* width, int* height) {
    *width = buffers.width;
    *height = buffers.height;
}

bool TakeFrontChanged() {
    const bool changed = buffers.frontChanged;
    buffers.frontChanged = false;
    return changed;
}

int SelectDrawTarget(DrawTarget target) {
    if (!buffers.back || (target != DrawTargetFront && target != DrawTargetBack)) return -1;
    buffers.target = target;
    return 0;
}

int ClearDrawTarget() {
    DrawBuffer buffer = GetDrawBuffer();
    if (!buffer.pixels) return -1;
    memset(buffer.pixels, 0, static_cast<size_t>(buffer.pitch) * buffer.height * sizeof(uint16_t));
    return 0;
}

int MakeColor(int red, int green, int blue) {
    return PackRgb565(red, green, blue);
}
