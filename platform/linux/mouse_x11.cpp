// The mouse on X11: what a live XQueryPointer against our window would say at each call, without asking the X
// server while nothing has changed. On a native Wayland window, the pointer as the compositor gives it to the
// window, unclamped (wayland_pointer.cpp), the same click area as on X11; elsewhere (neither, or no Wayland
// seat) through SDL's global state. Positions in game pixels: window pixels divided by the window's scale.
// Depends on Xlib, XInput2, SDL2, the Wayland pointer and the core's scaling of positions.
//
// A connection of our own to the X server follows what can change the answer, and the pointer is queried on it
// only when something did:
// - XInput2 raw events on the root window (XI_RawMotion, XI_RawButtonPress and Release, and the raw touch
//   events where XInput 2.2 has them), which every pointer device's input (XTEST's too) makes, whatever
//   window the pointer is over and, since XInput 2.1, whoever has grabbed it;
// - on our window: its moves and changes (ConfigureNotify, the window manager's too, map, unmap, reparent),
//   crossings and motion (a pointer moved by another program, XWarpPointer, makes no raw events; over our
//   window it makes these, motion as a hint, one until the next query), and focus;
// - on the root window: the screen's size (RandR resizes the root, ConfigureNotify) and every top-level
//   window's moves (our window manager's frame among them).
// Each call first takes in what has come on the connection, without waiting (2 to 3 us); the query, a round
// trip of 40 to 55 us and a wake-up of the X server and of ours, is made only when one of these events came
// after the last one. Where these cannot tell every move, the pointer is also queried at least every quarter
// of a second: while it is outside our window (a program may move it from outside to outside, over the one
// game pixel past the right and bottom edges that is still in the click area), while a button is held (our
// own implicit grab keeps the crossings and motion from us), and while another program grabs the pointer
// (announced by a crossing of mode NotifyGrab, ended by NotifyUngrab). So a pointer resting in the window
// costs the X server nothing; resting outside it, four queries a second.
//
// Why a connection of our own and not SDL's, whose XInput2 raw events on the root window SDL 2.26 selects
// itself and reads (and drops, outside relative mouse mode) as it pumps: SDL reads its connection only when
// its events are pumped, once a frame, so the second reading of a frame could never differ from the first;
// its events would reach us only as SDL_SYSWMEVENT copies of every X event; and selecting on the root window
// through SDL's connection would replace SDL's own selections there. Ours costs 0.5 ms to open and 0.5 ms to
// set up (four round trips), which is why it is opened at the second frame's first reading, once the first
// frame is on screen, and never delays it. Its events are read only by the mouse's calls: while no frame runs
// (the window inactive or minimised) ProcessMessage stops it following the pointer, so that events nobody
// reads never pile up in the X server; following again, it queries at once.
//
// Where the X server has no XInput 2.1 (raw events delivered whoever grabs the pointer) or our connection
// cannot be had, every call queries the pointer, as a live read does.
#include "mouse.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <time.h>

#include "core/window_scale.h"
#include "linux/mouse_x11.h"
#include "linux/wayland_pointer.h"

namespace {
// How often the pointer is queried all the same where events cannot tell every move of it.
constexpr long kUnwatchedQueryNanoseconds = 250 * 1000 * 1000;
// Position of a pointer on another screen, which has none in our window: far outside.
constexpr int kElsewhere = -10000;
}  // namespace

static struct {
    Display* display = nullptr;  // SDL's connection, for the window's identity and the fallback
    Window window = 0;
    int scale = 1;
    bool started = false;
    bool wayland = false;  // the pointer read on a Wayland surface
    int readings = 0;  // position readings so far; following starts at the second

    Display* own = nullptr;       // our own connection, which follows the pointer; null where it cannot
    bool tried = false;           // opening it was tried
    int inputOpcode = 0;          // XInput's major opcode, the extension of its generic events
    bool touchEvents = false;     // XInput 2.2: raw touch events too
    bool following = false;       // our selections are in place
    bool changed = true;          // an event came after the last query
    bool grabbedElsewhere = false;  // a crossing of mode NotifyGrab came, and no NotifyUngrab since
    unsigned long querySerial = 0;  // the last query's request number: events before it are in its answer
    long long queriedAt = 0;        // monotonic nanoseconds
    int x = 0, y = 0, buttons = 0;  // the last query's answer, in window pixels
    int width = 0, height = 0;      // our window's size, as its ConfigureNotify events tell it
} mouse;

static long long MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One look at the pointer on a connection: position in the client area's window pixels and the button bits.
static int QueryPointer(Display* display, int* x, int* y) {
    Window root, child;
    int rootX, rootY, windowX, windowY;
    unsigned int mask = 0;
    if (!XQueryPointer(display, mouse.window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) {
        windowX = windowY = kElsewhere;
    }
    *x = windowX;
    *y = windowY;
    return ((mask & Button1Mask) ? MouseLeft : 0) | ((mask & Button3Mask) ? MouseRight : 0) |
           ((mask & Button2Mask) ? MouseMiddle : 0);
}

// Puts our selections in place, or takes them away (on = false).
static void Select(bool on) {
    const Window root = DefaultRootWindow(mouse.own);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawMotion);
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        if (mouse.touchEvents) {
            XISetMask(bits, XI_RawTouchBegin);
            XISetMask(bits, XI_RawTouchUpdate);
            XISetMask(bits, XI_RawTouchEnd);
        }
    }
    XIEventMask raw = {XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(mouse.own, root, &raw, 1);
    XSelectInput(mouse.own, root, on ? StructureNotifyMask | SubstructureNotifyMask : NoEventMask);
    XSelectInput(mouse.own, mouse.window,
                 on ? StructureNotifyMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask |
                          PointerMotionHintMask | FocusChangeMask
                    : NoEventMask);
    XFlush(mouse.own);
    mouse.following = on;
    mouse.changed = true;
}

// Opens our connection to the X server SDL's is on, where it has XInput 2.1 or later; on any failure there
// is none, and every reading queries the pointer.
static void StartFollowing() {
    mouse.tried = true;
    Display* own = XOpenDisplay(XDisplayString(mouse.display));
    if (!own) return;
    int event, error, major = 2, minor = 2;
    if (!XQueryExtension(own, "XInputExtension", &mouse.inputOpcode, &event, &error) ||
        XIQueryVersion(own, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
        XCloseDisplay(own);
        return;
    }
    Window root;
    int windowX, windowY;
    unsigned int width, height, border, depth;
    if (!XGetGeometry(own, mouse.window, &root, &windowX, &windowY, &width, &height, &border, &depth)) {
        XCloseDisplay(own);
        return;
    }
    mouse.width = static_cast<int>(width);
    mouse.height = static_cast<int>(height);
    mouse.own = own;
    mouse.touchEvents = major > 2 || minor >= 2;
    mouse.grabbedElsewhere = false;
    Select(true);
}

// Takes in every event that has come on our connection, without waiting: whether one came after the last
// query, and whether another program has grabbed the pointer.
static void TakeEvents() {
    while (XEventsQueued(mouse.own, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(mouse.own, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == mouse.window) {
            mouse.width = event.xconfigure.width;
            mouse.height = event.xconfigure.height;
        } else if (event.type == EnterNotify || event.type == LeaveNotify) {
            if (event.xcrossing.mode == NotifyGrab) mouse.grabbedElsewhere = true;
            if (event.xcrossing.mode == NotifyUngrab) mouse.grabbedElsewhere = false;
        }
        // The request numbers in events are those of the last request the X server had done when it sent them:
        // one below the query's went out before the query was answered, and is in its answer.
        if (event.xany.serial >= mouse.querySerial) mouse.changed = true;
    }
}

// Whether our events tell every move of the pointer from where it was last seen: in our window, no button
// held, no other program's grab.
static bool WatchedByEvents() {
    return mouse.x >= 0 && mouse.y >= 0 && mouse.x < mouse.width && mouse.y < mouse.height &&
           mouse.buttons == 0 && !mouse.grabbedElsewhere;
}

// The pointer now, in window pixels: queried where something may have changed, the last answer otherwise.
static int LookAtPointer(int* x, int* y) {
    if (mouse.wayland) return ReadWaylandPointer(x, y);
    if (!mouse.display) {
        int globalX, globalY, windowX = 0, windowY = 0;
        Uint32 state = SDL_GetGlobalMouseState(&globalX, &globalY);
        SDL_Window* focus = SDL_GetMouseFocus() ? SDL_GetMouseFocus() : SDL_GetKeyboardFocus();
        if (focus) SDL_GetWindowPosition(focus, &windowX, &windowY);
        *x = globalX - windowX;
        *y = globalY - windowY;
        return ((state & SDL_BUTTON_LMASK) ? MouseLeft : 0) | ((state & SDL_BUTTON_RMASK) ? MouseRight : 0) |
               ((state & SDL_BUTTON_MMASK) ? MouseMiddle : 0);
    }
    if (!mouse.own) return QueryPointer(mouse.display, x, y);
    if (mouse.following) TakeEvents();
    const long long now = MonotonicNanoseconds();
    if (!mouse.following || mouse.changed ||
        (!WatchedByEvents() && now - mouse.queriedAt >= kUnwatchedQueryNanoseconds)) {
        // Querying on our own connection also lets the X server send the next motion hint.
        mouse.querySerial = NextRequest(mouse.own);
        mouse.buttons = QueryPointer(mouse.own, &mouse.x, &mouse.y);
        mouse.queriedAt = now;
        mouse.changed = false;
        // What came with the answer: before it, or after it.
        if (mouse.following) TakeEvents();
    }
    *x = mouse.x;
    *y = mouse.y;
    return mouse.buttons;
}

void StartMouse(void* x11Display, unsigned long x11Window, void* waylandDisplay, void* waylandSurface,
                int scale) {
    mouse.display = static_cast<Display*>(x11Display);
    mouse.window = x11Window;
    mouse.scale = scale > 1 ? scale : 1;
    mouse.wayland = !mouse.display && waylandDisplay && waylandSurface &&
                    StartWaylandPointer(waylandDisplay, waylandSurface);
    mouse.started = true;
    mouse.readings = 0;
    mouse.tried = false;
}

void EndMouse() {
    if (mouse.wayland) EndWaylandPointer();
    mouse.wayland = false;
    if (mouse.own) XCloseDisplay(mouse.own);
    mouse.own = nullptr;
    mouse.following = false;
    mouse.tried = false;
    mouse.display = nullptr;
    mouse.window = 0;
    mouse.scale = 1;
    mouse.started = false;
}

void PauseMouse() {
    if (mouse.wayland) PauseWaylandPointer();
    if (mouse.own && mouse.following) Select(false);
}

void ResumeMouse() {
    if (mouse.wayland) ResumeWaylandPointer();
    if (mouse.own && !mouse.following) Select(true);
}

int ReadMousePosition(int* x, int* y) {
    if (!mouse.started) {
        *x = *y = 0;
        return -1;
    }
    if (mouse.display && !mouse.tried && ++mouse.readings >= 2) StartFollowing();
    int windowX, windowY;
    LookAtPointer(&windowX, &windowY);
    *x = ScaleDownPosition(windowX, mouse.scale);
    *y = ScaleDownPosition(windowY, mouse.scale);
    return 0;
}

int ReadMouseButtons() {
    if (!mouse.started) return 0;
    int x, y;
    return LookAtPointer(&x, &y);
}
