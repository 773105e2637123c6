// The pointer over a native Wayland window, read as the X11 mouse reads its own: where the compositor says it
// is, unclamped. SDL 2.26 keeps the pointer's position clamped to the window (0 to width - 1), and KWin gives a
// window its right and bottom edges (x = 600 at a pointer in the last pixel's right half, as it rounds the
// position to whole pixels): through SDL, a click the game's click area takes as in neither half of the menu
// would land in the right one. So the seat's pointer is bound again on an event queue of our own, which SDL's
// reading of the connection fills as it pumps its events and which only we dispatch; each reading also takes
// in what is on the socket already, without waiting, so that two readings of one frame may differ as on X11.
// The compositor sends every pointer of ours the same events: enter and leave of our surface, motion, buttons.
// While a button is held the surface keeps the pointer (the implicit grab) and its moves outside come as
// positions outside, as a held button's do on X11; over another surface (a libdecor title bar too) the pointer
// is elsewhere.
// Depends on libwayland-client.
#include "linux/wayland_pointer.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>

#include <cstring>

#include "mouse.h"

namespace {
// Position of a pointer that is not over our surface: far outside.
constexpr int kElsewhere = -10000;
}  // namespace

static struct {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;  // SDL's, of our window
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;  // the display on our queue
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    uint32_t seatVersion = 0;
    bool hasPointer = false;  // the seat says it has one
    bool paused = false;
    wl_pointer* pointer = nullptr;
    bool over = false;              // the pointer is over our surface
    wl_fixed_t x = 0, y = 0;        // where, in the surface's pixels
    int buttons = 0;                // MouseButton bits
} wayland;

static void HandleEnter(void*, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    wayland.over = surface == wayland.surface;
    wayland.x = x;
    wayland.y = y;
    wayland.buttons = 0;  // a button pressed elsewhere is that surface's
}

static void HandleLeave(void*, wl_pointer*, uint32_t, wl_surface*) {
    wayland.over = false;
    wayland.buttons = 0;  // its release goes elsewhere
}

static void HandleMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    wayland.x = x;
    wayland.y = y;
}

static void HandleButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    if (!wayland.over) return;
    const int bit = button == BTN_LEFT ? MouseLeft : button == BTN_RIGHT ? MouseRight
                                                   : button == BTN_MIDDLE ? MouseMiddle
                                                                          : 0;
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
        wayland.buttons |= bit;
    } else {
        wayland.buttons &= ~bit;
    }
}

static void HandleAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
static void HandleFrame(void*, wl_pointer*) {}
static void HandleAxisSource(void*, wl_pointer*, uint32_t) {}
static void HandleAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
static void HandleAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
// Every event of the version bound (5); later versions' members, where the header has them, stay null.
static wl_pointer_listener MakePointerListener() {
    wl_pointer_listener listener;
    memset(&listener, 0, sizeof listener);
    listener.enter = HandleEnter;
    listener.leave = HandleLeave;
    listener.motion = HandleMotion;
    listener.button = HandleButton;
    listener.axis = HandleAxis;
    listener.frame = HandleFrame;
    listener.axis_source = HandleAxisSource;
    listener.axis_stop = HandleAxisStop;
    listener.axis_discrete = HandleAxisDiscrete;
    return listener;
}
static const wl_pointer_listener kPointerListener = MakePointerListener();

// Our pointer taken or let go, as the seat has one and the mouse follows it.
static void UpdatePointer() {
    const bool wanted = wayland.hasPointer && !wayland.paused;
    if (wanted && !wayland.pointer) {
        wayland.pointer = wl_seat_get_pointer(wayland.seat);
        wl_pointer_add_listener(wayland.pointer, &kPointerListener, nullptr);
    } else if (!wanted && wayland.pointer) {
        if (wayland.seatVersion >= WL_POINTER_RELEASE_SINCE_VERSION) {
            wl_pointer_release(wayland.pointer);
        } else {
            wl_pointer_destroy(wayland.pointer);
        }
        wayland.pointer = nullptr;
        wayland.over = false;
        wayland.buttons = 0;
    }
}

static void HandleCapabilities(void*, wl_seat*, uint32_t capabilities) {
    wayland.hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    UpdatePointer();
}
static void HandleSeatName(void*, wl_seat*, const char*) {}
static const wl_seat_listener kSeatListener = {HandleCapabilities, HandleSeatName};

static void HandleGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    // The first seat, as SDL takes it.
    if (strcmp(interface, wl_seat_interface.name) != 0 || wayland.seat) return;
    wayland.seatVersion = version < 5 ? version : 5;
    wayland.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, wayland.seatVersion));
    wl_seat_add_listener(wayland.seat, &kSeatListener, nullptr);
}
static void HandleGlobalRemove(void*, wl_registry*, uint32_t) {}
static const wl_registry_listener kRegistryListener = {HandleGlobal, HandleGlobalRemove};

// What has come for our objects: what SDL's reading queued, and what is on the socket now, without waiting.
static void TakeEvents() {
    while (wl_display_prepare_read_queue(wayland.display, wayland.queue) != 0) {
        if (wl_display_dispatch_queue_pending(wayland.display, wayland.queue) < 0) return;
    }
    pollfd socket = {wl_display_get_fd(wayland.display), POLLIN, 0};
    if (poll(&socket, 1, 0) > 0) {
        wl_display_read_events(wayland.display);
    } else {
        wl_display_cancel_read(wayland.display);
    }
    wl_display_dispatch_queue_pending(wayland.display, wayland.queue);
}

bool StartWaylandPointer(void* display, void* surface) {
    wayland.display = static_cast<wl_display*>(display);
    wayland.surface = static_cast<wl_surface*>(surface);
    wayland.paused = false;
    wayland.over = false;
    wayland.buttons = 0;
    wayland.queue = wl_display_create_queue(wayland.display);
    wayland.wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland.display));
    if (wayland.queue && wayland.wrapper) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wayland.wrapper), wayland.queue);
        wayland.registry = wl_display_get_registry(wayland.wrapper);
        wl_registry_add_listener(wayland.registry, &kRegistryListener, nullptr);
        // The globals, the seat's capabilities, then our pointer made at the compositor, which says where it is
        // if it is over us already.
        for (int trip = 0; trip < 3 && (trip == 0 || wayland.seat); ++trip) {
            wl_display_roundtrip_queue(wayland.display, wayland.queue);
        }
    }
    if (!wayland.seat) {
        EndWaylandPointer();
        return false;
    }
    return true;
}

void EndWaylandPointer() {
    wayland.hasPointer = false;
    if (wayland.seat) UpdatePointer();
    if (wayland.seat) {
        if (wayland.seatVersion >= WL_SEAT_RELEASE_SINCE_VERSION) {
            wl_seat_release(wayland.seat);
        } else {
            wl_seat_destroy(wayland.seat);
        }
    }
    if (wayland.registry) wl_registry_destroy(wayland.registry);
    if (wayland.wrapper) wl_proxy_wrapper_destroy(wayland.wrapper);
    // Events still queued for the objects gone are dropped with the queue.
    if (wayland.queue) wl_event_queue_destroy(wayland.queue);
    if (wayland.display) wl_display_flush(wayland.display);
    wayland.seat = nullptr;
    wayland.registry = nullptr;
    wayland.wrapper = nullptr;
    wayland.queue = nullptr;
    wayland.display = nullptr;
    wayland.surface = nullptr;
}

void PauseWaylandPointer() {
    if (!wayland.seat) return;
    wayland.paused = true;
    UpdatePointer();
    // What came for the pointer let go is dropped now.
    wl_display_dispatch_queue_pending(wayland.display, wayland.queue);
}

void ResumeWaylandPointer() {
    if (!wayland.seat) return;
    wayland.paused = false;
    UpdatePointer();
    wl_display_flush(wayland.display);
}

int ReadWaylandPointer(int* x, int* y) {
    if (!wayland.seat) {
        *x = *y = kElsewhere;
        return 0;
    }
    TakeEvents();
    // wl_fixed_t has 8 bits of fraction: shifting rounds down, negative positions too.
    *x = wayland.over ? wayland.x >> 8 : kElsewhere;
    *y = wayland.over ? wayland.y >> 8 : kElsewhere;
    return wayland.buttons;
}
