// The end when the display goes away: the X server or the Wayland compositor ended (a crash, a logout, a
// dropped forwarded display), so that nothing can be shown any more, while the game runs or while it starts.
#pragma once

// The exit status when the display went away: -1, as when the platform cannot start.
constexpr int kDisplayLostExitCode = 255;

// Logs that the display went away and how ("the connection to the X server was lost"), finishes the log
// ("Start failed" while starting, "Ended" once started), lets the single-copy lock go and ends the process with
// kDisplayLostExitCode at once, running no destructor: the audio and font threads may be busy, and nothing may
// touch the display's connection or SDL again.
[[noreturn]] void EndOnDisplayLost(const char* how);

// Whether a connection to a Wayland compositor (its wl_display, as void*; null for none) has failed: the
// compositor closed it, it broke, or the compositor refused a request. SDL then posts a quit event of its own,
// which no player asked for.
bool HasWaylandConnectionFailed(void* display);

// Whether the Wayland compositor that WAYLAND_DISPLAY names takes a connection (one of our own, closed again).
bool CanReachWaylandCompositor();

// How EndOnDisplayLost says a Wayland connection went.
constexpr const char* kWaylandConnectionLost = "the connection to the Wayland compositor was lost";
