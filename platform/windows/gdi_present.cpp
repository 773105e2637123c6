// Frames from the core's back buffer onto the window by GDI: SetDIBitsToDevice takes the RGB565 pixels as
// they are (BI_BITFIELDS with the 5-6-5 masks), so nothing converts them here. A frame the screen has already
// costs one compare. Paced by DWM's composition where it runs (DwmFlush returns at its next frame, the
// display's vertical blank), else by a waitable timer at the display's refresh rate (EnumDisplaySettingsW,
// 60 Hz where unknown). Depends on gdi32, user32, dwmapi and the core's buffers.
#include "windows/gdi_present.h"

#include <windows.h>
#include <dwmapi.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/draw_buffers.h"
#include "core/frame_conversion.h"
#include "log.h"
#include "window.h"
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
    bool firstFrameShown = false;
    bool composited = false;
    HWND window = nullptr;
    HDC dc = nullptr;  // the class's own device context (CS_OWNDC), kept for the window's life
    int width = 0;
    int height = 0;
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

bool StartPresenting(void* window) {
    present.window = static_cast<HWND>(window);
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
    ForgetBufferOnScreen();
    present.firstFrameShown = false;

    const int refresh = ReadDisplayRefresh();
    present.composited = IsCompositionRunning();
    if (!StartFrameTimer(present.composited ? PaceByVsync : PaceByTimer, refresh)) {
        WriteLog("No waitable timer (error %lu)", GetLastError());
        ReleaseDC(present.window, present.dc);
        present.dc = nullptr;
        return false;
    }
    if (present.composited) {
        WriteLog("Frames shown through GDI (SetDIBitsToDevice, RGB565), paced by DWM's composition (DwmFlush)");
    } else {
        WriteLog("Frames shown through GDI (SetDIBitsToDevice, RGB565), paced by a %s timer at %d Hz: "
                 "DWM's composition does not run",
                 IsHighResolutionTimer() ? "high-resolution waitable" : "waitable", refresh > 0 ? refresh : 60);
    }
    present.started = true;
    return true;
}

void EndPresenting() {
    EndFrameTimer();
    if (present.dc) ReleaseDC(present.window, present.dc);
    present.dc = nullptr;
    present.window = nullptr;
    present.shown.clear();
    present.shown.shrink_to_fit();
    ForgetBufferOnScreen();
    present.started = false;
}

static void Blit(HDC dc, const uint16_t* pixels) {
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(present.width), static_cast<DWORD>(present.height), 0, 0, 0,
                      static_cast<UINT>(present.height), pixels, reinterpret_cast<const BITMAPINFO*>(&present.info),
                      DIB_RGB_COLORS);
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
    if (present.started) Blit(static_cast<HDC>(paintDc), present.shown.data());
}

int PresentFrame() {
    if (!present.started) return -1;
    const uint16_t* back = GetBackPixels();
    // The menu and the game-over screen repeat one frame for minutes: only the wait for the refresh is left.
    if (SkipFrameOnScreen(present.firstFrameShown)) return 0;
    WaitUntilFrameDue();
    ShowPixels(back);
    NoteBackBufferOnScreen();
    if (GetFramePacing() == PaceByVsync) {
        DwmFlush();
        NoteFrameShown();
    }
    if (!present.firstFrameShown) {
        present.firstFrameShown = true;
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        WriteLog("First frame shown (performance counter %.6f s)",
                 static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart));
    }
    return 0;
}
