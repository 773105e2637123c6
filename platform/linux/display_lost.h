// How the display goes away on Wayland: the compositor ended (a crash, a logout), so that nothing can be shown
// any more, while the game runs or while it starts. The end itself is the core's EndPlatformAtOnce.
#pragma once
#include "core/platform_steps.h"

// Whether a connection to a Wayland compositor (its wl_display, as void*; null for none) has failed: the
// compositor closed it, it broke, or the compositor refused a request. SDL then posts a quit event of its own,
// which no player asked for.
bool HasWaylandConnectionFailed(void* display);

// Whether the Wayland compositor that WAYLAND_DISPLAY names takes a connection (one of our own, closed again).
bool CanReachWaylandCompositor();

// How EndPlatformAtOnce is told a Wayland connection went.
constexpr const char* kWaylandConnectionLost = "the connection to the Wayland compositor was lost";
