// The mouse on Win32: what GetCursorPos + ScreenToClient and GetAsyncKeyState would say at each call, followed
// from the window's own messages and asked of the system only when they cannot tell (under Wine each of those
// calls is a round trip to the X server or the wineserver, more than a still frame's whole work).
// Positions are client-area pixels less the frame's corner, divided by the window's scale (rounded down), not
// clamped; MouseLeft is the primary button, the right one where the buttons are swapped (SM_SWAPBUTTON, a
// left-handed mouse), as the messages' MK_LBUTTON already is.
//
// Followed by messages (no call to the system at a reading):
// - while the pointer is over the client area with no button held: WM_MOUSEMOVE tells every move and the
//   buttons held, the button messages every press, and WM_MOUSELEAVE (asked for with TrackMouseEvent) that it
//   left;
// - while a button pressed in the client area is held: the window captures the pointer (SetCapture), so its
//   moves anywhere on the screen, at positions outside the client area too, and the release come to the window
//   until the last button is up; WM_CAPTURECHANGED says when another window or the system took the capture.
// Asked of the system at the next reading, and followed again once it is over the client area with no button:
// at the start; after the pointer left; after a release that ended the capture; after the capture was taken
// away; after a change of activation or focus (a press on the inactive window, the system's own modal loops);
// and after the window moved or changed its size (the window moved under a still pointer, which makes no move).
// While the pointer is outside, where no message of ours tells a move from outside to outside (over the one
// game pixel past the right and bottom edges that is still in the click area) or a press there, the mouse's
// raw input does: registered for the window (WM_INPUT, which the foreground window gets for every move and
// press of a mouse wherever the pointer is, and for those other programs make with SendInput), a reading asks
// again after raw input came, and the position at least every quarter of a second too (a pointer moved by
// another program with SetCursorPos makes no raw input); so a pointer resting outside costs four questions a
// second, as on X11. Where raw input cannot be had, every reading asks.
// Depends on user32 only.
#include "mouse.h"

#include <windows.h>
#include <windowsx.h>

#include "core/window_scale.h"
#include "windows/mouse_win32.h"

namespace {
// How often a pointer outside is asked of the system all the same, in milliseconds.
constexpr ULONGLONG kAskOutsideEveryMs = 250;

// When the position or the buttons were last asked of the system, since the messages stopped telling.
struct Asked {
    bool done = false;
    unsigned heard = 0;  // raw input's count then
    ULONGLONG time = 0;  // GetTickCount64 then
};
}  // namespace

static struct {
    HWND window = nullptr;
    FramePlacement placement;  // where the frame is in the client area
    bool followed = false;     // the messages tell every change of the position and buttons below
    bool tracking = false;     // a WM_MOUSELEAVE is asked for
    bool captured = false;     // the window holds the capture for a press of its own
    bool rawInput = false;     // the mouse's raw input comes to the window
    unsigned heard = 0;        // raw input messages so far
    Asked positionAsked, buttonsAsked;
    POINT at = {};             // the pointer in client-area pixels
    int buttons = 0;           // MouseButton bits
} mouse;

// Not followed any more: the next readings ask the system.
static void StopFollowing() {
    mouse.followed = false;
    mouse.positionAsked = mouse.buttonsAsked = Asked();
}

// Whether a reading that the messages cannot answer asks the system again: after raw input, and for the
// position every quarter of a second too (a program moving the pointer makes no raw input; a press, even one
// a program makes, does).
static bool IsDue(const Asked& asked, bool everyQuarterSecond) {
    return !asked.done || !mouse.rawInput || asked.heard != mouse.heard ||
           (everyQuarterSecond && GetTickCount64() - asked.time >= kAskOutsideEveryMs);
}

static void NoteAsked(Asked* asked) {
    *asked = {true, mouse.heard, GetTickCount64()};
}

// The mouse's raw input to the window (RIDEV_REMOVE: no more), generic desktop page, mouse usage.
static bool RegisterRawMouse(HWND window, DWORD flags) {
    RAWINPUTDEVICE device = {};
    device.usUsagePage = 0x01;
    device.usUsage = 0x02;
    device.dwFlags = flags;
    device.hwndTarget = window;
    return RegisterRawInputDevices(&device, 1, sizeof device) != 0;
}

void StartMouse(void* window, FramePlacement placement) {
    mouse.window = static_cast<HWND>(window);
    mouse.placement = placement;
    mouse.tracking = mouse.captured = false;
    mouse.rawInput = RegisterRawMouse(mouse.window, 0);
    StopFollowing();
    mouse.at = {};
    mouse.buttons = 0;
}

void MoveMouseFrame(FramePlacement placement) {
    mouse.placement = placement;
}

void EndMouse() {
    if (mouse.captured) {
        mouse.captured = false;
        ReleaseCapture();
    }
    if (mouse.rawInput) RegisterRawMouse(nullptr, RIDEV_REMOVE);
    mouse.rawInput = false;
    mouse.window = nullptr;
    mouse.placement = FramePlacement();
    mouse.tracking = false;
    StopFollowing();
}

static int ButtonsOfKeys(WPARAM keys) {
    return ((keys & MK_LBUTTON) ? MouseLeft : 0) | ((keys & MK_RBUTTON) ? MouseRight : 0) |
           ((keys & MK_MBUTTON) ? MouseMiddle : 0);
}

static bool IsPress(unsigned message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

static bool IsDown(int key) {
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

static bool IsOverClientArea(POINT at) {
    RECT client;
    return GetClientRect(mouse.window, &client) && PtInRect(&client, at);
}

// Asks for a WM_MOUSELEAVE when the pointer leaves the client area (at once where it is not over it).
static bool TrackLeaving() {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = mouse.window;
    mouse.tracking = TrackMouseEvent(&track) != 0;
    return mouse.tracking;
}

// Followed again by messages from the readings on once both the position and the buttons have been asked since
// the messages stopped telling, where the pointer is over the client area with no button held.
static void FollowIfWatched() {
    if (!mouse.positionAsked.done || !mouse.buttonsAsked.done || mouse.buttons != 0 || !IsOverClientArea(mouse.at))
        return;
    mouse.followed = mouse.tracking || TrackLeaving();
    if (mouse.followed) mouse.positionAsked = mouse.buttonsAsked = Asked();
}

static bool AskPosition() {
    POINT point = {};
    if (!GetCursorPos(&point) || !ScreenToClient(mouse.window, &point)) return false;
    mouse.at = point;
    NoteAsked(&mouse.positionAsked);
    FollowIfWatched();
    return true;
}

static void AskButtons() {
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const int primary = swapped ? VK_RBUTTON : VK_LBUTTON;
    const int secondary = swapped ? VK_LBUTTON : VK_RBUTTON;
    mouse.buttons = (IsDown(primary) ? MouseLeft : 0) | (IsDown(secondary) ? MouseRight : 0) |
                    (IsDown(VK_MBUTTON) ? MouseMiddle : 0);
    NoteAsked(&mouse.buttonsAsked);
    FollowIfWatched();
}

void FollowMouseMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (!mouse.window) return;
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        mouse.at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        mouse.buttons = ButtonsOfKeys(wParam);
        if (IsPress(message) && !mouse.captured) {
            mouse.captured = true;
            SetCapture(mouse.window);
        }
        if (mouse.captured && mouse.buttons == 0) {
            // The last button up: the pointer may be anywhere, and no longer comes to the window from outside.
            mouse.captured = false;
            ReleaseCapture();
            StopFollowing();
        } else if (mouse.captured || mouse.tracking || TrackLeaving()) {
            mouse.followed = true;
        }
        break;
    case WM_INPUT:
        ++mouse.heard;
        break;
    case WM_MOUSELEAVE:
        mouse.tracking = false;
        if (!mouse.captured) StopFollowing();
        break;
    case WM_CAPTURECHANGED:
        // Ours ended by ReleaseCapture above comes with mouse.captured already false.
        if (mouse.captured && reinterpret_cast<HWND>(lParam) != mouse.window) {
            mouse.captured = false;
            StopFollowing();
        }
        break;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_WINDOWPOSCHANGED:
        StopFollowing();
        break;
    }
}

int ReadMousePosition(int* x, int* y) {
    if (!mouse.window || (!mouse.followed && IsDue(mouse.positionAsked, true) && !AskPosition())) {
        *x = *y = 0;
        return -1;
    }
    *x = ScaleDownPosition(mouse.at.x - mouse.placement.left, mouse.placement.scale);
    *y = ScaleDownPosition(mouse.at.y - mouse.placement.top, mouse.placement.scale);
    return 0;
}

int ReadMouseButtons() {
    if (!mouse.window) return 0;
    if (!mouse.followed && IsDue(mouse.buttonsAsked, false)) AskButtons();
    return mouse.buttons;
}
