// Frames from the core's back buffer onto the page's canvas: a frame the canvas has already costs one compare
// and a wait; any other has the rows written since the last one widened from RGB565 to the canvas's RGBA bytes
// here and put on it with putImageData once the frame is due. The canvas keeps the game's 600 x 400 pixels; the page shows it at a
// whole-number scale with image-rendering: pixelated (page.js), so each game pixel is an N x N block of device
// pixels and the browser scales nothing else (only where not even scale 1 fits does the browser shrink it,
// smoothed). Depends on the canvas's 2D context.
#include "web/canvas_present.h"

#include <emscripten.h>

#include <cstdint>
#include <memory>

#include "core/draw_buffers.h"
#include "core/frame_conversion.h"
#include "core/frame_pacing.h"
#include "core/frame_presenting.h"
#include "log.h"
#include "web/frame_timer.h"

// `counts` holds the frames presented (put on the canvas or found there already) and the number of the one the
// canvas shows, for the page and its tests.
EM_JS(int, StartCanvas, (int width, int height, const int* counts), {
    const canvas = Module.canvas;
    const context = canvas ? canvas.getContext("2d", {alpha: false}) : null;
    if (!context) return 0;
    canvas.width = width;
    canvas.height = height;
    Module.webCanvas = {context: context, width: width, height: height,
                        get frames() { return HEAP32[counts >> 2]; }, get shown() { return HEAP32[(counts >> 2) + 1]; }};
    return 1;
});
// Rows [top, bottom) of the frame at rgba put on the canvas; the rest of it is there already.
EM_JS(void, PutCanvasPixels, (const void* rgba, int top, int bottom), {
    const screen = Module.webCanvas;
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, screen.width * screen.height * 4);
    screen.context.putImageData(new ImageData(bytes, screen.width, screen.height), 0, 0, 0, top, screen.width,
                                bottom - top);
});
EM_JS(void, EndCanvas, (), { Module.webCanvas = null; });

static struct {
    bool started = false;
    int width = 0;
    int height = 0;
    std::unique_ptr<uint32_t[]> rgba;  // the frame as the canvas takes it
    std::unique_ptr<uint32_t[]> table;  // each RGB565 value's RGBA word
    bool rgbaIsBack = false;  // rgba holds the back buffer as it was last on the canvas
    int counts[2] = {};  // frames presented, the number of the one on the canvas
} present;

// RGB565 to the canvas's R, G, B, A bytes (a little-endian word A B G R), each component widened by repeating
// its top bits as the Linux build's conversion does, so that both show the same 8-bit colours.
static uint32_t WidenToRgba(uint32_t p) {
    const uint32_t red = ((p >> 8) & 0xF8) | (p >> 13);
    const uint32_t green = ((p >> 3) & 0xFC) | ((p >> 9) & 0x03);
    const uint32_t blue = ((p << 3) & 0xF8) | ((p >> 2) & 0x07);
    return 0xFF000000u | (blue << 16) | (green << 8) | red;
}

// Through a table of every RGB565 value's RGBA word, made once: in wasm a pixel's lookup is a quarter of the
// time its arithmetic takes (a scrolling frame's 240 000 pixels took 0.75 ms to widen, 35 % of the page's CPU
// beyond the floor page's).
static void ConvertToRgba(const uint32_t* table, const uint16_t* from, uint32_t* to, size_t count) {
    for (size_t i = 0; i < count; ++i) to[i] = table[from[i]];
}

// Shows one of the buffers: the whole of it, or where it is the back buffer that was on the canvas last, only
// the rows written since (the prompt's blink changes 16 rows of 400).
static void ShowPixels(const uint16_t* pixels, bool back) {
    const size_t width = static_cast<size_t>(present.width);
    int top = 0, bottom = present.height;
    if (back && present.rgbaIsBack) {
        top = present.height;
        bottom = 0;
        for (int y = 0; y < present.height; ++y) {
            if (!IsBackRowWritten(y)) continue;
            ConvertToRgba(present.table.get(), pixels + y * width, present.rgba.get() + y * width, width);
            if (y < top) top = y;
            bottom = y + 1;
        }
    } else {
        ConvertToRgba(present.table.get(), pixels, present.rgba.get(), width * present.height);
    }
    present.rgbaIsBack = back;
    if (top < bottom) PutCanvasPixels(present.rgba.get(), top, bottom);
}

bool StartPresenting() {
    GetDrawBufferSize(&present.width, &present.height);
    present.counts[0] = present.counts[1] = 0;
    if (!StartCanvas(present.width, present.height, present.counts)) {
        WriteLog("No canvas with a 2D context on the page");
        return false;
    }
    present.rgba.reset(new uint32_t[static_cast<size_t>(present.width) * present.height]);
    present.table.reset(new uint32_t[65536]);
    for (uint32_t value = 0; value < 65536; ++value) present.table[value] = WidenToRgba(value);
    ForgetFramesShown();
    present.rgbaIsBack = false;
    present.started = true;
    StartFramePacing();
    WriteLog("Frames shown on the page's canvas (%d x %d, RGBA, putImageData), paced by animation frames at 60 Hz",
             present.width, present.height);
    return true;
}

void EndPresenting() {
    if (!present.started) return;
    EndCanvas();
    present.rgba.reset();
    present.table.reset();
    ForgetBufferOnScreen();
    present.started = false;
}

void ShowFrontBuffer() {
    if (!present.started) return;
    ShowPixels(GetFrontPixels(), false);
    NoteFrontBufferOnScreen();
}

bool PrepareFrame(bool* showsBlack) {
    // The canvas shows nothing of its own: the black front buffer is put on it at the start.
    *showsBlack = false;
    return present.started;
}

// The canvas has the frame: its wait is on a timer (no animation frame asked for where nothing is to be painted),
// and yields to the browser even where the frame is late.
void WaitForFrameOnScreen() {
    WaitWithoutPainting(true);
    WaitForSkippedFrame();
    YieldIfNotYet();
    WaitWithoutPainting(false);
    ++present.counts[0];
}

void WaitForFrameDue() {
    WaitUntilFrameDue();
    YieldIfNotYet();
}

bool ShowBackBuffer(int /*top*/, int /*bottom*/) {
    ShowPixels(GetBackPixels(), true);
    return true;
}

void FinishFrame() {
    present.counts[1] = ++present.counts[0];
}
