// The mouse, read live from the system at every call: GetCursorPos and ScreenToClient for the position (not
// clamped; less the frame's corner and divided by the window's scale, rounded down), GetAsyncKeyState for
// the buttons, which reports the physical buttons: with the buttons swapped (SM_SWAPBUTTON, a left-handed
// mouse) the right one is the primary one, and reads as MouseLeft.
// Depends on user32 only.
#include "mouse.h"

#include <windows.h>

#include "core/window_scale.h"
#include "windows/mouse_win32.h"

static struct {
    HWND window = nullptr;
    FramePlacement placement;  // where the frame is in the client area
} mouse;

void StartMouse(void* window, FramePlacement placement) {
    mouse.window = static_cast<HWND>(window);
    mouse.placement = placement;
}

void MoveMouseFrame(FramePlacement placement) {
    mouse.placement = placement;
}

void EndMouse() {
    mouse.window = nullptr;
    mouse.placement = FramePlacement();
}

int ReadMousePosition(int* x, int* y) {
    POINT point = {};
    if (!mouse.window || !GetCursorPos(&point) || !ScreenToClient(mouse.window, &point)) {
        *x = *y = 0;
        return -1;
    }
    *x = ScaleDownPosition(point.x - mouse.placement.left, mouse.placement.scale);
    *y = ScaleDownPosition(point.y - mouse.placement.top, mouse.placement.scale);
    return 0;
}

static bool IsDown(int key) {
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

int ReadMouseButtons() {
    if (!mouse.window) return 0;
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const int primary = swapped ? VK_RBUTTON : VK_LBUTTON;
    const int secondary = swapped ? VK_LBUTTON : VK_RBUTTON;
    return (IsDown(primary) ? MouseLeft : 0) | (IsDown(secondary) ? MouseRight : 0) |
           (IsDown(VK_MBUTTON) ? MouseMiddle : 0);
}
