// The window on Win32 and ProcessMessage: a class with the program's icon, the arrow cursor and a black
// background, a window with a caption, the system menu and a minimise box (no maximise box, no sizing border),
// its client area the buffers' size times the monitor's whole-number scale (its DPI over 96, rounded, lowered
// until the window fits the work area; each game pixel an N x N block), chosen again when the window moves to
// a monitor of another DPI; or, full screen, a borderless popup window over the primary screen, whose display mode
// stays as it is (a change of mode blanks the screen for a moment and rearranges other programs' windows),
// the frame centred on it at the largest whole scale that fits. Messages: closing (close button, Alt+F4, the
// system menu's Close, WM_QUIT), activation and minimising, and WM_PAINT, which repaints the last frame; the
// mouse sees every message first.
// Depends on user32 and the present step.
#include "windows/win32_window.h"

#include <windows.h>

#include <cstdio>

#include "core/draw_buffers.h"
#include "log.h"
#include "window.h"
#include "windows/gdi_present.h"
#include "windows/mouse_win32.h"
#include "windows/wide_text.h"

namespace {
constexpr wchar_t kClassName[] = L"OrukademuWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// No caption and no border; the system menu and the minimise box still give the taskbar button its Minimise
// and Close, and a click on the button of the window in front minimises it, as for any program.
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExtendedStyle = 0;
// Posted to the window whenever closing, activation or minimising changed: these come as sent messages, which
// GetMessage handles without returning, so the wait in ProcessMessage would not see them otherwise.
constexpr UINT kWakeMessage = WM_APP + 1;
}  // namespace

static struct {
    HINSTANCE instance = nullptr;
    bool classRegistered = false;
    HWND window = nullptr;
    bool closed = false;
    bool active = true;  // until the system says otherwise; minimised is asked of the window (IsIconic)
    const char* closedBy = nullptr;  // what the next WM_CLOSE comes from, for the log
    FramePlacement placement;        // where the frame is in the client area
    int width = 0;                   // the game's area, in game pixels
    int height = 0;
    bool windowed = true;
} window;

// The whole-number scale for a monitor of that DPI whose work area (the screen without the taskbar) and whole
// area are given: round(dpi / 96), at least 1, lowered until the client area fits the work area.
static WindowScale MeasureScaleForMonitor(UINT dpi, const RECT& monitor, const RECT& work) {
    char dpiText[16];
    snprintf(dpiText, sizeof dpiText, "%u", dpi);
    ScaleRequests requests;
    requests.xftDpi = dpiText;
    const ScreenRect screen = {monitor.left, monitor.top, monitor.right - monitor.left, monitor.bottom - monitor.top};
    const ScreenRect room = {work.left, work.top, work.right - work.left, work.bottom - work.top};
    return ChooseWindowScale(requests, window.width, window.height, screen, room);
}

// That scale, logged: the one the window takes.
static int ChooseScaleForMonitor(UINT dpi, const RECT& monitor, const RECT& work) {
    const WindowScale chosen = MeasureScaleForMonitor(dpi, monitor, work);
    if (chosen.scale < chosen.asked) {
        WriteLog("Scale %d would make the window %d x %d, larger than the screen's work area of %d x %d; lowered to %d",
                 chosen.asked, window.width * chosen.asked, window.height * chosen.asked, chosen.roomWidth,
                 chosen.roomHeight, chosen.scale);
    }
    WriteLog("Window scale %d (the monitor's %u DPI)", chosen.scale, dpi);
    return chosen.scale;
}

// The monitor's whole area and work area; false where the system cannot say.
static bool ReadMonitorAreas(HMONITOR monitor, RECT* whole, RECT* work) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
    *whole = info.rcMonitor;
    *work = info.rcWork;
    return true;
}

// The window's frame around a client area of the game's size at that scale, its title bar and borders drawn
// at that DPI.
static bool MeasureFrame(int scale, UINT dpi, RECT* frame) {
    *frame = {0, 0, window.width * scale, window.height * scale};
    return AdjustWindowRectExForDpi(frame, kStyle, FALSE, kExtendedStyle, dpi) != 0;
}

// The window moved to a monitor of another DPI (or the monitor's DPI changed): a new scale for that monitor,
// the window made to fit it where the system suggests, and the frame and pointer at the new scale.
static void FollowDpiChange(HWND handle, UINT dpi, const RECT& suggested) {
    if (!window.windowed) return;
    RECT whole, work;
    if (!ReadMonitorAreas(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &whole, &work)) return;
    const int scale = ChooseScaleForMonitor(dpi, whole, work);
    // The frame is drawn at the window's own DPI, which the system has already changed to the new one; the
    // client area takes the scale the new DPI asks for.
    RECT frame;
    if (!MeasureFrame(scale, GetDpiForWindow(handle), &frame)) return;
    window.placement = FramePlacement();
    window.placement.scale = scale;
    SetFramePlacement(window.placement);
    MoveMouseFrame(window.placement);
    SetWindowPos(handle, nullptr, suggested.left, suggested.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(handle, nullptr, FALSE);
}

// Asked before WM_DPICHANGED (the window about to take another DPI): the window's size at that DPI, so that
// the rectangle WM_DPICHANGED suggests has it (Windows would otherwise scale the window by the ratio of the
// DPIs: 1.5 times at 144 DPI, where the scale is 2). Its monitor is the one it is on, where most of it lies:
// the one whose DPI it takes. False where the window keeps no such size (full screen) or nothing is known.
static bool MeasureWindowForDpi(HWND handle, UINT dpi, SIZE* size) {
    if (!window.windowed) return false;
    RECT whole, work, frame;
    if (!ReadMonitorAreas(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &whole, &work)) return false;
    if (!MeasureFrame(MeasureScaleForMonitor(dpi, whole, work).scale, dpi, &frame)) return false;
    *size = {frame.right - frame.left, frame.bottom - frame.top};
    return true;
}

static void MarkClosed(const char* how) {
    if (window.closed) return;
    window.closed = true;
    WriteLog("Closed by %s", how);
}

static LRESULT CALLBACK HandleWindowMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    FollowMouseMessage(message, wParam, lParam);
    switch (message) {
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) window.closedBy = "Alt+F4";
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE && !window.closedBy)
            window.closedBy = "the window's close request";
        break;
    case WM_CLOSE:
        // The window stays until EndPlatform: the game ends its frame loop first.
        MarkClosed(window.closedBy ? window.closedBy : "the window's close request");
        window.closedBy = nullptr;
        PostMessageW(handle, kWakeMessage, 0, 0);
        return 0;
    case WM_ACTIVATE:
        window.active = LOWORD(wParam) != WA_INACTIVE;
        PostMessageW(handle, kWakeMessage, 0, 0);
        break;
    case WM_SIZE:
        PostMessageW(handle, kWakeMessage, 0, 0);
        break;
    case WM_GETDPISCALEDSIZE:
        if (MeasureWindowForDpi(handle, static_cast<UINT>(wParam), reinterpret_cast<SIZE*>(lParam))) return TRUE;
        break;
    case WM_DPICHANGED:
        FollowDpiChange(handle, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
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

// The borderless window over the primary screen (whose top-left corner is (0, 0)), the frame placed on it.
static bool MakeFullScreenWindow(int width, int height, const wchar_t* caption) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    window.window = CreateWindowExW(kExtendedStyle, kClassName, caption, kFullScreenStyle, 0, 0, screenWidth,
                                    screenHeight, nullptr, nullptr, window.instance, nullptr);
    if (!window.window) {
        WriteLog("No full-screen window (error %lu)", GetLastError());
        return false;
    }
    RECT client;
    GetClientRect(window.window, &client);
    window.placement = PlaceFrameOnScreen(width, height, client.right, client.bottom);
    const FramePlacement& at = window.placement;
    WriteLog("Full screen: a borderless window of %ld x %ld over the %d x %d primary screen, its display mode "
             "unchanged; the frame at scale %d (%d x %d) at (%d, %d), black around it",
             client.right, client.bottom, screenWidth, screenHeight, at.scale, width * at.scale,
             height * at.scale, at.left, at.top);
    return true;
}

bool StartWindow(int width, int height, bool windowed, const wchar_t* caption) {
    window.instance = GetModuleHandleW(nullptr);
    window.closed = false;
    window.active = true;
    window.placement = FramePlacement();
    window.width = width;
    window.height = height;
    window.windowed = windowed;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = HandleWindowMessage;
    windowClass.hInstance = window.instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // The program's own icon (its resource 1), for the title bar, the taskbar and Alt+Tab, at the sizes the
    // system asks for; a program built without it (the tests') gets the system's default.
    windowClass.hIcon = static_cast<HICON>(LoadImageW(window.instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0,
                                                      LR_DEFAULTSIZE | LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(window.instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass)) {
        WriteLog("No window class (error %lu)", GetLastError());
        return false;
    }
    window.classRegistered = true;
    if (!windowed) return MakeFullScreenWindow(width, height, caption);

    // The window is made hidden in the middle of the primary monitor, then given its size there: the program
    // being aware of each monitor's DPI (its manifest says so), the window has the DPI of the monitor it is on,
    // which may not be the system's (the primary monitor's when the player signed in, kept until they sign
    // out), and no WM_DPICHANGED tells it.
    RECT whole = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT work = whole;
    const POINT origin = {0, 0};
    ReadMonitorAreas(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &whole, &work);
    window.window = CreateWindowExW(kExtendedStyle, kClassName, caption, kStyle,
                                    whole.left + (whole.right - whole.left - width) / 2,
                                    whole.top + (whole.bottom - whole.top - height) / 2, width, height, nullptr,
                                    nullptr, window.instance, nullptr);
    if (!window.window) {
        WriteLog("No window (error %lu)", GetLastError());
        return false;
    }
    const UINT dpi = GetDpiForWindow(window.window);
    window.placement.scale = ChooseScaleForMonitor(dpi, whole, work);
    RECT frame;
    if (!MeasureFrame(window.placement.scale, dpi, &frame)) {
        WriteLog("The window's frame could not be measured (error %lu)", GetLastError());
        return false;
    }
    // The client area's top-left corner where the top-left corner of a window of the client's size centred
    // on the primary screen would lie (as on Linux): the frame reaches out above and left of it.
    const int clientX = whole.left + (whole.right - whole.left - width * window.placement.scale) / 2;
    const int clientY = whole.top + (whole.bottom - whole.top - height * window.placement.scale) / 2;
    if (!SetWindowPos(window.window, nullptr, clientX + frame.left, clientY + frame.top, frame.right - frame.left,
                      frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE)) {
        WriteLog("The window could not be given its size (error %lu)", GetLastError());
        return false;
    }
    RECT client;
    GetClientRect(window.window, &client);
    WriteLog("Window: client area %ld x %ld at (%d, %d) on a %ld x %ld screen", client.right, client.bottom, clientX,
             clientY, whole.right - whole.left, whole.bottom - whole.top);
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

FramePlacement GetFramePlacement() {
    return window.placement;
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
    // Minimised is asked of the window itself: the messages that tell it (WM_SIZE, WM_ACTIVATE's high word)
    // come in either order as the window is restored.
    while (!window.closed && (!window.active || IsIconic(window.window))) {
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
