// Frames from the core's back buffer onto the window by GDI: SetDIBitsToDevice takes the RGB565 pixels as
// they are (BI_BITFIELDS with the 5-6-5 masks), so nothing converts them here; at a larger scale (full screen,
// or a window on a high-DPI monitor) StretchDIBits takes the same pixels and repeats each into an N x N block
// (COLORONCOLOR: no blending), so that the colours are those of scale 1, and no scaled copy of the frame is
// kept. A frame the screen has already costs one compare. Paced by DWM's composition where it runs (DwmFlush
// returns at its next frame, the display's vertical blank), else by a waitable timer at the display's refresh
// rate (EnumDisplaySettingsW, 60 Hz where unknown).
// Depends on gdi32, user32, dwmapi, the core's buffers and the frame's placement.
#include "windows/gdi_present.h"

#include <windows.h>
#include <dwmapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/draw_buffers.h"
#include "core/frame_conversion.h"
#include "core/frame_presenting.h"
#include "log.h"
#include "windows/frame_timer.h"

namespace {
// BITMAPINFO with room for the three colour masks that follow the header.
struct Rgb565BitmapInfo {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};
}  // namespace

static struct {
    bool started = false;
    bool composited = false;
    HWND window = nullptr;
    HDC dc = nullptr;  // the class's own device context (CS_OWNDC), kept for the window's life
    int width = 0;
    int height = 0;
    FramePlacement placement;  // where the frame goes in the client area, and at what scale
    Rgb565BitmapInfo info = {};
    std::vector<uint16_t> shown;  // the last frame shown, for WM_PAINT: the back buffer is cleared after it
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
    present.info.header.biSize = sizeof(BITMAPINFOHEADER);
    present.info.header.biWidth = present.width;
    present.info.header.biHeight = -present.height;  // rows from the top down, as the buffers have them
    present.info.header.biPlanes = 1;
    present.info.header.biBitCount = 16;
    present.info.header.biCompression = BI_BITFIELDS;
    present.info.masks[0] = 0xF800;
    present.info.masks[1] = 0x07E0;
    present.info.masks[2] = 0x001F;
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
    char how[64] = "SetDIBitsToDevice, RGB565";
    if (placement.scale > 1) snprintf(how, sizeof how, "StretchDIBits at scale %d, RGB565", placement.scale);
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

static void Blit(HDC dc, const uint16_t* pixels) {
    const FramePlacement& at = present.placement;
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(&present.info);
    if (at.scale == 1) {
        SetDIBitsToDevice(dc, at.left, at.top, static_cast<DWORD>(present.width), static_cast<DWORD>(present.height),
                          0, 0, 0, static_cast<UINT>(present.height), pixels, info, DIB_RGB_COLORS);
        return;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, at.left, at.top, present.width * at.scale, present.height * at.scale, 0, 0, present.width,
                  present.height, pixels, info, DIB_RGB_COLORS, SRCCOPY);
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

static void ShowPixels(const uint16_t* pixels) {
    const size_t count = static_cast<size_t>(present.width) * present.height;
    Blit(present.dc, pixels);
    GdiFlush();
    memcpy(present.shown.data(), pixels, count * sizeof(uint16_t));
}

void ShowFrontBuffer() {
    if (!present.started) return;
    ShowPixels(GetFrontPixels());
    NoteFrontBufferOnScreen();
}

void RepaintWindow(void* paintDc) {
    if (!present.started) return;
    PaintSurround(static_cast<HDC>(paintDc));
    Blit(static_cast<HDC>(paintDc), present.shown.data());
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

bool ShowBackBuffer(int /*top*/, int /*bottom*/) {
    ShowPixels(GetBackPixels());
    return true;
}

// With DWM composing, DwmFlush returns at its next frame, the display's vertical blank.
void FinishFrame() {
    if (GetFramePacing() != PaceByVsync) return;
    DwmFlush();
    NoteFrameShown();
}
