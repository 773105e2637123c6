// The Win32 floors: the least a Windows program can do to show the game's screen, cross-built with MinGW-w64
// as the game is and run under Wine by tools/run-windows-benchmarks.sh. A window of the game's style with a
// 600 x 400 client area (times the monitor's whole-number scale, round(DPI / 96), as the game chooses it), the
// RGB565 picture shown by SetDIBitsToDevice (StretchDIBits at a larger scale) from a BI_BITFIELDS DIB, paced at
// 60 Hz by a high-resolution waitable timer, the window's messages taken once a period; minimised or inactive,
// it waits in GetMessage as the game does. Three kinds:
//   still        draws once (and on WM_PAINT), then only waits;
//   still_sound  the same, with a silent WASAPI stream open: the default endpoint in shared mode, event-driven,
//                44.1 kHz 16-bit stereo with a 100 ms buffer, fed zeros whenever it asks;
//   every_frame  each frame clears a buffer, copies the picture into it and shows it.
// Runs for the seconds given (a WM_TIMER ends the wait of a minimised one), then prints the frames it showed.
// Usage: floor_win32.exe still|still_sound|every_frame [SECONDS]
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "floor_picture.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#ifndef AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
#define AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM 0x80000000
#endif

using namespace floor_program;

namespace {
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr long long kPeriod = 1000000000LL / 60;

struct Bitmap {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};
}  // namespace

static struct {
    HWND window = nullptr;
    bool closed = false;
    bool active = true;
    int scale = 1;
    Bitmap bitmap = {};
    const uint16_t* shown = nullptr;  // the pixels WM_PAINT shows again
    HANDLE stopSound = nullptr;
} floorState;

static long long ReadClock() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<long long>(static_cast<double>(now.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart));
}

static void Show(HDC dc, const uint16_t* pixels) {
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(&floorState.bitmap);
    if (floorState.scale == 1) {
        SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels, info, DIB_RGB_COLORS);
        return;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, kWidth * floorState.scale, kHeight * floorState.scale, 0, 0, kWidth, kHeight, pixels,
                  info, DIB_RGB_COLORS, SRCCOPY);
}

static LRESULT CALLBACK HandleMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        floorState.closed = true;
        return 0;
    case WM_TIMER:  // its time is up, minimised or not
        floorState.closed = true;
        return 0;
    case WM_ACTIVATE:
        floorState.active = LOWORD(wParam) != WA_INACTIVE;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(handle, &paint);
        if (floorState.shown) Show(dc, floorState.shown);
        EndPaint(handle, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(handle, message, wParam, lParam);
    }
}

// The silent stream's thread: opens the default endpoint as the game does and feeds it zeros until stopped.
static void FeedSilence(HANDLE opened) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDevice* device = nullptr;
    IAudioClient* client = nullptr;
    IAudioRenderClient* render = nullptr;
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    UINT32 frames = 0;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&enumerator));
    if (SUCCEEDED(hr)) hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
    if (SUCCEEDED(hr)) hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                             reinterpret_cast<void**>(&client));
    if (SUCCEEDED(hr)) hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                                                   AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM, 1000000, 0, &format, nullptr);
    if (SUCCEEDED(hr)) hr = client->SetEventHandle(ready);
    if (SUCCEEDED(hr)) hr = client->GetBufferSize(&frames);
    if (SUCCEEDED(hr)) hr = client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render));
    BYTE* data = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(render->GetBuffer(frames, &data))) {
        memset(data, 0, frames * 4);
        render->ReleaseBuffer(frames, 0);
    }
    if (SUCCEEDED(hr)) hr = client->Start();
    printf(SUCCEEDED(hr) ? "Silent stream: WASAPI shared mode, event-driven, %u frames buffered\n"
                         : "No silent stream (0x%08x)\n", SUCCEEDED(hr) ? frames : static_cast<unsigned>(hr));
    fflush(stdout);
    SetEvent(opened);
    if (SUCCEEDED(hr)) {
        const HANDLE waits[2] = {floorState.stopSound, ready};
        while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            UINT32 padding = 0;
            if (FAILED(client->GetCurrentPadding(&padding))) break;
            const UINT32 room = frames - padding;
            if (room == 0 || FAILED(render->GetBuffer(room, &data))) continue;
            memset(data, 0, room * 4);
            render->ReleaseBuffer(room, 0);
        }
        client->Stop();
    }
    if (render) render->Release();
    if (client) client->Release();
    if (device) device->Release();
    if (enumerator) enumerator->Release();
    CloseHandle(ready);
    CoUninitialize();
}

static bool OpenWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HandleMessage;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"floor_win32";
    if (!RegisterClassExW(&windowClass)) return false;
    floorState.window = CreateWindowExW(0, L"floor_win32", L"floor_win32", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                        kWidth, kHeight, nullptr, nullptr, instance, nullptr);
    if (!floorState.window) return false;
    const UINT dpi = GetDpiForWindow(floorState.window);
    floorState.scale = dpi >= 144 ? static_cast<int>((dpi + 48) / 96) : 1;
    RECT frame = {0, 0, kWidth * floorState.scale, kHeight * floorState.scale};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, 0, dpi);
    SetWindowPos(floorState.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(floorState.window, SW_SHOW);
    printf("Window at scale %d (the monitor's %u DPI)\n", floorState.scale, dpi);
    return true;
}

// The window's messages; minimised or inactive, waits in GetMessage until it is neither or closed.
static void TakeMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) floorState.closed = true;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    while (!floorState.closed && (!floorState.active || IsIconic(floorState.window))) {
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            floorState.closed = true;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int main(int argc, char** argv) {
    const char* kind = argc > 1 ? argv[1] : "";
    const bool everyFrame = strcmp(kind, "every_frame") == 0, sound = strcmp(kind, "still_sound") == 0;
    if (!everyFrame && !sound && strcmp(kind, "still") != 0) {
        fprintf(stderr, "usage: floor_win32.exe still|still_sound|every_frame [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 && atof(argv[2]) > 0 ? atof(argv[2]) : 8.0;
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (!OpenWindow()) {
        fprintf(stderr, "floor_win32: no window (error %lu)\n", GetLastError());
        return 1;
    }
    floorState.bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
    floorState.bitmap.header.biWidth = kWidth;
    floorState.bitmap.header.biHeight = -kHeight;
    floorState.bitmap.header.biPlanes = 1;
    floorState.bitmap.header.biBitCount = 16;
    floorState.bitmap.header.biCompression = BI_BITFIELDS;
    floorState.bitmap.masks[0] = 0xF800;
    floorState.bitmap.masks[1] = 0x07E0;
    floorState.bitmap.masks[2] = 0x001F;
    const std::vector<uint16_t> picture = MakePicture();
    std::vector<uint16_t> back(picture.size());

    std::thread soundThread;
    if (sound) {
        floorState.stopSound = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        soundThread = std::thread(FeedSilence, opened);
        WaitForSingleObject(opened, INFINITE);
        CloseHandle(opened);
    }
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    HDC dc = GetDC(floorState.window);
    SetTimer(floorState.window, 1, static_cast<UINT>(seconds * 1000), nullptr);
    const long long start = ReadClock();
    long long due = start;
    long frames = 0;
    while (!floorState.closed && ReadClock() - start < static_cast<long long>(seconds * 1e9)) {
        TakeMessages();
        if (everyFrame) {
            memset(back.data(), 0, back.size() * sizeof back[0]);
            memcpy(back.data(), picture.data(), picture.size() * sizeof picture[0]);
        }
        due += kPeriod;
        const long long now = ReadClock(), wait = due - now;
        if (wait > 0) {
            LARGE_INTEGER dueTime;
            dueTime.QuadPart = -(wait / 100);
            if (dueTime.QuadPart != 0 && SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE))
                WaitForSingleObject(timer, INFINITE);
        } else if (-wait > kPeriod) {
            due = now;
        }
        if (everyFrame || frames == 0) {
            const uint16_t* pixels = everyFrame ? back.data() : picture.data();
            Show(dc, pixels);
            floorState.shown = pixels;
            ++frames;
            if (frames == 1) {
                printf("First frame shown\n");
                fflush(stdout);
            }
        }
    }
    printf("Frames shown: %ld in %.2f s\n", frames, (ReadClock() - start) / 1e9);
    fflush(stdout);
    ReleaseDC(floorState.window, dc);
    CloseHandle(timer);
    if (sound) {
        SetEvent(floorState.stopSound);
        soundThread.join();
        CloseHandle(floorState.stopSound);
    }
    DestroyWindow(floorState.window);
    return 0;
}
