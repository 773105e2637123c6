// SDL's events for the window: how it was closed (logged), whether it is active, and when it was uncovered.
// Depends on SDL2's events; shows frames only through the present step, and stops the mouse following the
// pointer while no frame runs. A quit that SDL posts for a lost Wayland connection ends the game as a lost
// display.
#include "linux/events.h"

#include <SDL.h>

#include "core/draw_buffers.h"
#include "linux/display_lost.h"
#include "linux/mouse_x11.h"
#include "linux/present.h"
#include "linux/sdl_window.h"
#include "log.h"
#include "window.h"

static struct {
    bool running = false;
    bool closed = false;
    bool focused = true;  // until the window manager says otherwise
    bool minimized = false;
} events;

void StartEvents() {
    events.running = true;
    events.closed = false;
    events.focused = true;
    events.minimized = false;
}

void EndEvents() {
    events.running = false;
}

static void MarkClosed(const char* how) {
    if (events.closed) return;
    events.closed = true;
    WriteLog("Closed by %s", how);
}

static void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        // SDL 2.26 posts one when its Wayland connection fails (the compositor ended): no one closed the window,
        // and it can never show anything again.
        if (HasWaylandConnectionFailed(GetWaylandDisplay())) EndPlatformAtOnce(kWaylandConnectionLost);
        MarkClosed("a quit request (or SIGINT, SIGTERM)");
        break;
    case SDL_AUDIODEVICEREMOVED:
        // The sound server ended or the device was unplugged: the sounds fall silent, the game goes on.
        if (!event.adevice.iscapture) WriteLog("The sound device went away; the game goes on without sound");
        break;
    case SDL_MOUSEBUTTONDOWN:
        // A click in the window while it stands still without the focus: where no window manager gives the
        // focus on a click, the window takes it, so that the player is never stuck.
        if (!events.focused && !events.minimized && TakeFocusWithoutWindowManager())
            WriteLog("Focus taken back on a click (no window manager runs)");
        break;
    case SDL_KEYDOWN:
        // Alt+F4 closes the window even where no window manager does it for us.
        if (event.key.keysym.sym == SDLK_F4 && (event.key.keysym.mod & KMOD_ALT)) MarkClosed("Alt+F4");
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            MarkClosed("the window's close request");
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            events.focused = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            events.focused = false;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            events.minimized = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            events.minimized = false;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // Uncovered while the scene stands still: show the last frame again.
            RepaintWindow();
            break;
        }
        break;
    }
}

int ProcessMessage() {
    if (!events.running || events.closed) return -1;
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    if (TakeFrontChanged()) ShowFrontBuffer();
    // Inactive or minimised: wait for events, without spinning, until the window is active again or closed. No
    // frame reads the mouse meanwhile.
    if (!events.closed && (!events.focused || events.minimized)) {
        PauseMouse();
        while (!events.closed && (!events.focused || events.minimized)) {
            if (SDL_WaitEvent(&event)) HandleEvent(event);
        }
        ResumeMouse();
    }
    return events.closed ? -1 : 0;
}
