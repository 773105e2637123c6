// The end when the display goes away, for X11's lost connection and Wayland's alike.
// Depends on the log, the single-copy lock, whether the platform has started, and libwayland-client (only to
// ask whether a connection failed).
#include "linux/display_lost.h"

#include <unistd.h>
#include <wayland-client.h>

#include "core/screen_mode.h"
#include "linux/single_copy_lock.h"
#include "log.h"

void EndOnDisplayLost(const char* how) {
    WriteLog("The display went away (%s); ending at once", how);
    // The start's or the end's group, where the display went away during either.
    EndLogGroup();
    WriteLog(IsPlatformRunning() ? "Ended" : "Start failed");
    CloseLog();
    ReleaseSingleCopy();
    _exit(kDisplayLostExitCode);
}

bool HasWaylandConnectionFailed(void* display) {
    return display && wl_display_get_error(static_cast<wl_display*>(display)) != 0;
}

bool CanReachWaylandCompositor() {
    wl_display* display = wl_display_connect(nullptr);
    if (display) wl_display_disconnect(display);
    return display != nullptr;
}
