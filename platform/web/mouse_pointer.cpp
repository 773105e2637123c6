// The mouse on a page: pointer events on the whole page keep the pointer's last place and buttons, a press on
// the canvas captures the pointer so that its moves and release outside the canvas (outside the window too)
// are still seen, and the canvas has no context menu. Read at every call, as the events have left them
// between frames. Positions in game pixels: device pixels from the canvas's corner divided by the page's
// scale (the core's ScaleDownPosition, rounded down, so left of or above the canvas is negative and its far
// edge is 600 or 400). Depends on pointer events and page.js's scale (Module.page.scale).
#include "mouse.h"

#include <emscripten.h>

#include "core/window_scale.h"
#include "web/mouse_pointer.h"

EM_JS(void, ListenToPointer, (), {
    const canvas = Module.canvas;
    const pointer = Module.webPointer = {x: -10000, y: -10000, buttons: 0, known: false};
    // The press that started the program may have left a place to begin from.
    if (Module.page && Module.page.lastPointer) {
        pointer.x = Module.page.lastPointer.x;
        pointer.y = Module.page.lastPointer.y;
        pointer.known = true;
    }
    const follow = event => {
        if (!event.isPrimary) return;
        pointer.x = event.clientX;
        pointer.y = event.clientY;
        pointer.buttons = event.buttons;
        pointer.known = true;
    };
    pointer.onDown = event => {
        follow(event);
        if (event.target === canvas && event.isPrimary) {
            canvas.setPointerCapture(event.pointerId);
            event.preventDefault();
        }
    };
    pointer.onMove = follow;
    pointer.onUp = follow;
    pointer.onCancel = event => { if (event.isPrimary) pointer.buttons = 0; };
    pointer.onMenu = event => event.preventDefault();
    window.addEventListener("pointerdown", pointer.onDown, true);
    window.addEventListener("pointermove", pointer.onMove, true);
    window.addEventListener("pointerup", pointer.onUp, true);
    window.addEventListener("pointercancel", pointer.onCancel, true);
    canvas.addEventListener("contextmenu", pointer.onMenu);
});
EM_JS(void, StopListeningToPointer, (), {
    const pointer = Module.webPointer;
    if (!pointer) return;
    window.removeEventListener("pointerdown", pointer.onDown, true);
    window.removeEventListener("pointermove", pointer.onMove, true);
    window.removeEventListener("pointerup", pointer.onUp, true);
    window.removeEventListener("pointercancel", pointer.onCancel, true);
    Module.canvas.removeEventListener("contextmenu", pointer.onMenu);
    Module.webPointer = null;
});
// The pointer in device pixels from the canvas's top-left corner, and the page's scale.
EM_JS(void, ReadPointerPixels, (int* x, int* y, int* scale), {
    const pointer = Module.webPointer;
    const rect = Module.canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    HEAP32[x >> 2] = Math.floor((pointer.x - rect.left) * ratio + 1e-6);
    HEAP32[y >> 2] = Math.floor((pointer.y - rect.top) * ratio + 1e-6);
    HEAP32[scale >> 2] = Module.page && Module.page.scale > 1 ? Module.page.scale : 1;
});
EM_JS(int, ReadPointerButtons, (), { return Module.webPointer ? Module.webPointer.buttons & 7 : 0; });

static struct {
    bool started = false;
} mouse;

void StartMouse() {
    ListenToPointer();
    mouse.started = true;
}

void EndMouse() {
    if (mouse.started) StopListeningToPointer();
    mouse.started = false;
}

int ReadMousePosition(int* x, int* y) {
    if (!mouse.started) {
        *x = *y = 0;
        return -1;
    }
    int pixelX, pixelY, scale;
    ReadPointerPixels(&pixelX, &pixelY, &scale);
    *x = ScaleDownPosition(pixelX, scale);
    *y = ScaleDownPosition(pixelY, scale);
    return 0;
}

// Pointer events' buttons are the game's bits already: 1 primary, 2 secondary, 4 middle.
int ReadMouseButtons() {
    return mouse.started ? ReadPointerButtons() : 0;
}
