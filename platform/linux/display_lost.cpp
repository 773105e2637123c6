// Whether the Wayland compositor has gone away. Depends on libwayland-client.
#include "linux/display_lost.h"

#include <wayland-client.h>

bool HasWaylandConnectionFailed(void* display) {
    return display && wl_display_get_error(static_cast<wl_display*>(display)) != 0;
}

bool CanReachWaylandCompositor() {
    wl_display* display = wl_display_connect(nullptr);
    if (display) wl_display_disconnect(display);
    return display != nullptr;
}
