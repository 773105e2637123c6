// What the Wayland compositor offers, looked at on a short connection of our own before SDL's video starts.
#pragma once

#include <string>

// StartWindow calls this before SDL_Init wherever WAYLAND_DISPLAY is set: true when the compositor named by
// WAYLAND_DISPLAY (and XDG_RUNTIME_DIR) answers and offers everything SDL's Wayland video needs to start
// without crashing and to show a window (a compositor, shared memory, the xdg shell and an input seat); false
// with the reason in *why otherwise. *scale is the largest scale its outputs announce, 1 when none does.
bool CheckWaylandSession(std::string* why, int* scale);
