// Frames from the core's back buffer onto the window by GDI: the rows that changed are widened to XRGB8888 by the
// core's loop into a frame kept here, and SetDIBitsToDevice shows those rows of it (a 32-bit DIB costs GDI less
// than 5-6-5 bitfields, which it would widen itself, pixel by pixel); at a larger scale (full screen, or a window
// on a high-DPI monitor) StretchDIBits takes the same rows and repeats each pixel into an N x N block
// (COLORONCOLOR: no blending), so that the colours are those of scale 1, and no scaled copy of the frame is kept.
// A frame the screen has already costs the core's check. Paced by DWM's composition where it runs (DwmFlush
// returns at its next frame, the display's vertical blank), else by a waitable timer at the display's refresh
// rate (EnumDisplaySettingsW, 60 Hz where unknown).
#include "windows/gdi_present.h"

#include <windows.h>
#include <dwmapi.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/draw_buffers.h"
#include "core/frame_conversion.h"
#include "core/frame_presenting.h"
#include "log.h"
#include "windows/frame_timer.h"

static struct {
    bool started = false;
    bool composited = false;
    HWND window = nullptr;
    HDC dc = nullptr;  // the class's own device context (CS_OWNDC), kept for the window's life
    int width = 0;
    int height = 0;
    FramePlacement placement;  // where the frame goes in the client area, and at what scale
    BITMAPINFO info = {};  // a top-down 32-bit DIB of the frame's width; its height set at each blit
    std::vector<uint32_t> shown;  // the last frame shown, widened: blitted from, and again for WM_PAINT
} present;

// The display's refresh rate in Hz; 0 where the driver says "default" (0 or 1).
static int ReadDisplayRefresh() {
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency <= 1) return 0;
    return static_cast<int>(mode.dmDisplayFrequency);
}

static bool IsCompositionRunning() {
    BOOL enabled = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled;
}

bool StartPresenting(void* window, FramePlacement placement) {
    present.window = static_cast<HWND>(window);
    present.placement = placement;
    present.dc = GetDC(present.window);
    if (!present.dc) {
        WriteLog("No device context for the window (error %lu)", GetLastError());
        return false;
    }
    GetDrawBufferSize(&present.width, &present.height);
    present.info = {};
    present.info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    present.info.bmiHeader.biWidth = present.width;
    present.info.bmiHeader.biPlanes = 1;
    present.info.bmiHeader.biBitCount = 32;
    present.info.bmiHeader.biCompression = BI_RGB;
    present.shown.assign(static_cast<size_t>(present.width) * present.height, 0);
    ForgetFramesShown();

    const int refresh = ReadDisplayRefresh();
    present.composited = IsCompositionRunning();
    if (!StartFramePacing(present.composited ? PaceByVsync : PaceByTimer, refresh)) {
        WriteLog("No waitable timer (error %lu)", GetLastError());
        ReleaseDC(present.window, present.dc);
        present.dc = nullptr;
        return false;
    }
    char how[64] = "SetDIBitsToDevice, XRGB8888";
    if (placement.scale > 1) snprintf(how, sizeof how, "StretchDIBits at scale %d, XRGB8888", placement.scale);
    if (present.composited) {
        WriteLog("Frames shown through GDI (%s), paced by DWM's composition (DwmFlush)", how);
    } else {
        WriteLog("Frames shown through GDI (%s), paced by a %s timer at %d Hz: DWM's composition does not run",
                 how, IsHighResolutionTimer() ? "high-resolution waitable" : "waitable", refresh > 0 ? refresh : 60);
    }
    present.started = true;
    return true;
}

void SetFramePlacement(FramePlacement placement) {
    present.placement = placement;
    WriteLog("Frames shown at scale %d", placement.scale);
}

void EndPresenting() {
    EndFramePacing();
    if (present.dc) ReleaseDC(present.window, present.dc);
    present.dc = nullptr;
    present.window = nullptr;
    present.shown.clear();
    present.shown.shrink_to_fit();
    ForgetBufferOnScreen();
    present.started = false;
}

// Rows [top, bottom) of the frame kept, as a top-down DIB of their own.
static void Blit(HDC dc, int top, int bottom) {
    if (bottom <= top) return;
    const FramePlacement& at = present.placement;
    const int rows = bottom - top;
    present.info.bmiHeader.biHeight = -rows;
    const uint32_t* pixels = present.shown.data() + static_cast<size_t>(top) * present.width;
    if (at.scale == 1) {
        SetDIBitsToDevice(dc, at.left, at.top + top, static_cast<DWORD>(present.width), static_cast<DWORD>(rows), 0,
                          0, 0, static_cast<UINT>(rows), pixels, &present.info, DIB_RGB_COLORS);
        return;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, at.left, at.top + top * at.scale, present.width * at.scale, rows * at.scale, 0, 0,
                  present.width, rows, pixels, &present.info, DIB_RGB_COLORS, SRCCOPY);
}

// Full screen, the client area around the frame: black. A window has none.
static void PaintSurround(HDC dc) {
    RECT client;
    if (!GetClientRect(present.window, &client)) return;
    const FramePlacement& at = present.placement;
    const LONG left = at.left, top = at.top;
    const LONG right = left + present.width * at.scale, bottom = top + present.height * at.scale;
    const RECT bars[] = {{0, 0, client.right, top}, {0, bottom, client.right, client.bottom},
                         {0, top, left, bottom}, {right, top, client.right, bottom}};
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top)
            FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
}

// Rows [top, bottom) of the pixels widened into the frame kept, and shown.
static void ShowPixels(const uint16_t* pixels, int top, int bottom) {
    const size_t at = static_cast<size_t>(top) * present.width;
    const size_t count = static_cast<size_t>(bottom - top) * present.width;
    ConvertRgb565ToXrgb8888(pixels + at, present.shown.data() + at, count);
    Blit(present.dc, top, bottom);
    GdiFlush();
}

void ShowFrontBuffer() {
    if (!present.started) return;
    ShowPixels(GetFrontPixels(), 0, present.height);
    NoteFrontBufferOnScreen();
}

void RepaintWindow(void* paintDc) {
    if (!present.started) return;
    PaintSurround(static_cast<HDC>(paintDc));
    Blit(static_cast<HDC>(paintDc), 0, present.height);
}

bool PrepareFrame(bool* showsBlack) {
    // The window shows nothing of its own: the black front buffer is shown at the start.
    *showsBlack = false;
    return present.started;
}

void WaitForFrameOnScreen() {
    WaitForSkippedFrame();
}

void WaitForFrameDue() {
    WaitUntilFrameDue();
}

// The window keeps the rest: its rows that do not differ are those of the frame kept.
bool ShowBackBuffer(int top, int bottom) {
    ShowPixels(GetBackPixels(), top, bottom);
    return true;
}

// With DWM composing, DwmFlush returns at its next frame, the display's vertical blank.
void FinishFrame() {
    if (GetFramePacing() != PaceByVsync) return;
    DwmFlush();
    NoteFrameShown();
}
