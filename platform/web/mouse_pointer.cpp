// The mouse on a page: pointer events on the whole page keep the pointer's last place and buttons, a press on
// the canvas captures the pointer so that its moves and release outside the canvas (outside the window too)
// are still seen, and the canvas has no context menu. Read at every call, as the events have left them
// between frames, from the program's memory. Positions in game pixels: device pixels from the canvas's
// corner divided by the page's scale (the core's ScaleDownPosition, rounded down, so left of or above the
// canvas is negative and its far edge is 600 or 400), or times its shrink where the canvas is shown smaller than
// 600 x 400 device pixels. Depends on pointer events and page.js's scale and shrink (Module.page).
#include "mouse.h"

#include <emscripten.h>

#include "core/window_scale.h"
#include "web/mouse_pointer.h"

// The handlers keep the pointer in device pixels from the canvas's corner, the buttons and the page's scale in
// `state` (four ints), so that reading the mouse costs the frame no call out: the canvas's place is asked only when
// the pointer moves or the page is laid out anew.
EM_JS(void, ListenToPointer, (int* state), {
    const canvas = Module.canvas;
    const pointer = Module.webPointer = {x: -10000, y: -10000, buttons: 0};
    const at = state >> 2;
    // A canvas shrunk below one device pixel a game pixel (page.js's page.shrink) counts its device pixels as
    // game pixels of a canvas at scale 1: its far edge is the game area's all the same.
    const place = () => {
        const rect = canvas.getBoundingClientRect();
        const ratio = window.devicePixelRatio || 1;
        const [across, down] = Module.page && Module.page.shrink ? Module.page.shrink : [1, 1];
        HEAP32[at] = Math.floor((pointer.x - rect.left) * ratio * across + 1e-6);
        HEAP32[at + 1] = Math.floor((pointer.y - rect.top) * ratio * down + 1e-6);
        HEAP32[at + 2] = pointer.buttons & 7;
        HEAP32[at + 3] = Module.page && Module.page.scale > 1 ? Module.page.scale : 1;
    };
    // The press that started the program may have left a place to begin from.
    if (Module.page && Module.page.lastPointer) {
        pointer.x = Module.page.lastPointer.x;
        pointer.y = Module.page.lastPointer.y;
    }
    place();
    const follow = event => {
        if (!event.isPrimary) return;
        pointer.x = event.clientX;
        pointer.y = event.clientY;
        pointer.buttons = event.buttons;
        place();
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
    pointer.onCancel = event => {
        if (!event.isPrimary) return;
        pointer.buttons = 0;
        place();
    };
    pointer.onMenu = event => event.preventDefault();
    // Laid out anew (page.js places the canvas on a resize of the window or of the visible viewport first), the
    // pointer stands elsewhere on the canvas.
    pointer.onResize = place;
    window.addEventListener('pointerdown', pointer.onDown, true);
    window.addEventListener('pointermove', pointer.onMove, true);
    window.addEventListener('pointerup', pointer.onUp, true);
    window.addEventListener('pointercancel', pointer.onCancel, true);
    window.addEventListener('resize', pointer.onResize);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', pointer.onResize);
    canvas.addEventListener('contextmenu', pointer.onMenu);
});
EM_JS(void, StopListeningToPointer, (), {
    const pointer = Module.webPointer;
    if (!pointer) return;
    window.removeEventListener('pointerdown', pointer.onDown, true);
    window.removeEventListener('pointermove', pointer.onMove, true);
    window.removeEventListener('pointerup', pointer.onUp, true);
    window.removeEventListener('pointercancel', pointer.onCancel, true);
    window.removeEventListener('resize', pointer.onResize);
    if (window.visualViewport) window.visualViewport.removeEventListener('resize', pointer.onResize);
    Module.canvas.removeEventListener('contextmenu', pointer.onMenu);
    Module.webPointer = null;
});
static struct {
    bool started = false;
    // x and y in device pixels from the canvas's corner, buttons, the page's scale: the handlers write it.
    int pointer[4] = {0, 0, 0, 1};
} mouse;

void StartMouse() {
    ListenToPointer(mouse.pointer);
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
    *x = ScaleDownPosition(mouse.pointer[0], mouse.pointer[3]);
    *y = ScaleDownPosition(mouse.pointer[1], mouse.pointer[3]);
    return 0;
}

// Pointer events' buttons are the game's bits already: 1 primary, 2 secondary, 4 middle.
int ReadMouseButtons() {
    return mouse.started ? mouse.pointer[2] : 0;
}
