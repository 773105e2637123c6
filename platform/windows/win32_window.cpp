// The window on Win32 and ProcessMessage: a class with the arrow cursor and a black background, a window with
// a caption, the system menu and a minimise box (no maximise box, no sizing border), its client area exactly
// the buffers' size. Messages: closing (close button, Alt+F4, the system menu's Close, WM_QUIT), activation
// and minimising, and WM_PAINT, which repaints the last frame. Depends on user32 and the present step.
#include "windows/win32_window.h"

#include <windows.h>

#include "core/draw_buffers.h"
#include "log.h"
#include "window.h"
#include "windows/gdi_present.h"
#include "windows/wide_text.h"

namespace {
constexpr wchar_t kClassName[] = L"OrukademuWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExtendedStyle = 0;
}  // namespace

static struct {
    HINSTANCE instance = nullptr;
    bool classRegistered = false;
    HWND window = nullptr;
    bool closed = false;
    bool active = true;  // until the system says otherwise
    bool minimized = false;
    const char* closedBy = nullptr;  // what the next WM_CLOSE comes from, for the log
} window;

static void MarkClosed(const char* how) {
    if (window.closed) return;
    window.closed = true;
    WriteLog("Closed by %s", how);
}

static LRESULT CALLBACK HandleWindowMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) window.closedBy = "Alt+F4";
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE && !window.closedBy)
            window.closedBy = "the window's Close (its button, the system menu, or the window manager's request)";
        break;
    case WM_CLOSE:
        // The window stays until EndPlatform: the game ends its frame loop first.
        MarkClosed(window.closedBy ? window.closedBy : "the window's close request");
        window.closedBy = nullptr;
        return 0;
    case WM_ACTIVATE:
        window.active = LOWORD(wParam) != WA_INACTIVE;
        if (HIWORD(wParam)) window.minimized = true;
        break;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) window.minimized = true;
        else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) window.minimized = false;
        break;
    case WM_ERASEBKGND:
        // WM_PAINT paints every pixel of the client area; erasing first would flash black.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(handle, &paint);
        if (dc) RepaintWindow(dc);
        EndPaint(handle, &paint);
        return 0;
    }
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

bool StartWindow(int width, int height, const wchar_t* caption) {
    window.instance = GetModuleHandleW(nullptr);
    window.closed = false;
    window.active = true;
    window.minimized = false;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = HandleWindowMessage;
    windowClass.hInstance = window.instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass)) {
        WriteLog("No window class (error %lu)", GetLastError());
        return false;
    }
    window.classRegistered = true;

    RECT frame = {0, 0, width, height};
    if (!AdjustWindowRectEx(&frame, kStyle, FALSE, kExtendedStyle)) {
        WriteLog("The window's frame could not be measured (error %lu)", GetLastError());
        return false;
    }
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    // The client area's top-left corner where a centred window's top-left corner would lie.
    const int clientX = (GetSystemMetrics(SM_CXSCREEN) - frameWidth) / 2;
    const int clientY = (GetSystemMetrics(SM_CYSCREEN) - frameHeight) / 2;
    window.window = CreateWindowExW(kExtendedStyle, kClassName, caption, kStyle, clientX + frame.left,
                                    clientY + frame.top, frameWidth, frameHeight, nullptr, nullptr,
                                    window.instance, nullptr);
    if (!window.window) {
        WriteLog("No window (error %lu)", GetLastError());
        return false;
    }
    RECT client;
    GetClientRect(window.window, &client);
    WriteLog("Window: client area %ld x %ld at (%d, %d) on a %d x %d screen", client.right, client.bottom, clientX,
             clientY, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return true;
}

void RevealWindow() {
    if (!window.window) return;
    ShowWindow(window.window, SW_SHOWNORMAL);
    SetForegroundWindow(window.window);
    UpdateWindow(window.window);
}

void EndWindow() {
    if (window.window) DestroyWindow(window.window);
    window.window = nullptr;
    if (window.classRegistered) UnregisterClassW(kClassName, window.instance);
    window.classRegistered = false;
}

void* GetWindowHandle() {
    return window.window;
}

static void HandleThreadMessage(const MSG& message) {
    if (message.message == WM_QUIT) {
        MarkClosed("WM_QUIT");
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int ProcessMessage() {
    if (!window.window || window.closed) return -1;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) HandleThreadMessage(message);
    if (TakeFrontChanged()) ShowFrontBuffer();
    // Inactive or minimised: wait in GetMessage, without spinning, until the window is active again or closed.
    while (!window.closed && (!window.active || window.minimized)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            MarkClosed("WM_QUIT");
        } else if (got > 0) {
            HandleThreadMessage(message);
        } else {
            MarkClosed("a failed GetMessage");
        }
    }
    return window.closed ? -1 : 0;
}
