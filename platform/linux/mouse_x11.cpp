// The mouse, read live from the X server against our own window (SDL's own state waits for events to be
// pumped); elsewhere through SDL's global state. Positions in game pixels: window pixels divided by the
// window's scale. Depends on Xlib, SDL2 and the core's scaling of positions.
#include "mouse.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include "core/window_scale.h"
#include "linux/mouse_x11.h"

static struct {
    Display* display = nullptr;
    Window window = 0;
    int scale = 1;
    bool attached = false;
} mouse;

void AttachMouse(void* x11Display, unsigned long x11Window, int scale) {
    mouse.display = static_cast<Display*>(x11Display);
    mouse.window = x11Window;
    mouse.scale = scale > 1 ? scale : 1;
    mouse.attached = true;
}

void DetachMouse() {
    mouse.display = nullptr;
    mouse.window = 0;
    mouse.scale = 1;
    mouse.attached = false;
}

// One look at the pointer: position in the client area's window pixels and the button bits.
static int QueryPointer(int* x, int* y) {
    if (mouse.display) {
        Window root, child;
        int rootX, rootY, windowX, windowY;
        unsigned int mask = 0;
        // On another screen the pointer has no position in our window: call it far outside.
        if (!XQueryPointer(mouse.display, mouse.window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) {
            windowX = windowY = -10000;
        }
        *x = windowX;
        *y = windowY;
        return ((mask & Button1Mask) ? MouseLeft : 0) | ((mask & Button3Mask) ? MouseRight : 0) |
               ((mask & Button2Mask) ? MouseMiddle : 0);
    }
    int globalX, globalY, windowX = 0, windowY = 0;
    Uint32 state = SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_Window* focus = SDL_GetMouseFocus() ? SDL_GetMouseFocus() : SDL_GetKeyboardFocus();
    if (focus) SDL_GetWindowPosition(focus, &windowX, &windowY);
    *x = globalX - windowX;
    *y = globalY - windowY;
    return ((state & SDL_BUTTON_LMASK) ? MouseLeft : 0) | ((state & SDL_BUTTON_RMASK) ? MouseRight : 0) |
           ((state & SDL_BUTTON_MMASK) ? MouseMiddle : 0);
}

int ReadMousePosition(int* x, int* y) {
    if (!mouse.attached) {
        *x = *y = 0;
        return -1;
    }
    int windowX, windowY;
    QueryPointer(&windowX, &windowY);
    *x = ScaleDownPosition(windowX, mouse.scale);
    *y = ScaleDownPosition(windowY, mouse.scale);
    return 0;
}

int ReadMouseButtons() {
    if (!mouse.attached) return 0;
    int x, y;
    return QueryPointer(&x, &y);
}
