// What the Wayland compositor offers, looked at on a short connection of our own before SDL's video starts.
#pragma once

#include <string>

struct WaylandSession {
    int scale = 1;                   // the largest scale the outputs announce
    int outputWidth = 0;             // that output's current mode, in its own pixels; 0 when unknown
    bool serverDecorations = false;  // the compositor draws title bars (xdg decorations), and SDL no libdecor
};

// StartWindow calls this before SDL_Init wherever WAYLAND_DISPLAY is set: true when the compositor named by
// WAYLAND_DISPLAY (and XDG_RUNTIME_DIR) answers and offers everything SDL's Wayland video needs to start
// without crashing and to show a window (a compositor, shared memory, the xdg shell and an input seat), and
// what else it offers in *session; false with the reason in *why otherwise. A compositor that takes the
// connection and then goes away before it has answered ends the game as a lost display (display_lost.h).
bool CheckWaylandSession(std::string* why, WaylandSession* session);
