// The compositor's globals, read by one registry round trip (and one more for the outputs' scales) on a
// connection of our own that is closed again before SDL connects.
//
// SDL 2.26's Wayland video crashes inside SDL_Init where the compositor offers no wl_seat (its mouse set-up
// follows a null seat), as on weston's headless backend, kiosks and CI; without wl_compositor, wl_shm or
// xdg_wm_base it starts but cannot show a window. So these are looked for first, and the start fails with
// the reason instead.
// Depends on libwayland-client, and the end on a lost display where the compositor goes away meanwhile.
#include "linux/wayland_session.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "linux/display_lost.h"

namespace {
struct OutputSeen {
    int width = 0;
    int scale = 1;
};

struct Wanted {
    const char* interface;
    bool found;
};
}  // namespace

static struct {
    Wanted wanted[4] = {{"wl_compositor", false}, {"wl_shm", false}, {"xdg_wm_base", false}, {"wl_seat", false}};
    wl_output* outputs[8] = {};
    OutputSeen seen[8];
    int outputCount = 0;
    int scale = 1;
    bool decorations = false;
} session;

static void HandleOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                                 const char*, int32_t) {}
// Each output's current mode and scale, then the largest scale's output kept.
static void HandleOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t, int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<OutputSeen*>(data)->width = width;
}
static void HandleOutputDone(void*, wl_output*) {}
static void HandleOutputScale(void* data, wl_output*, int32_t factor) {
    static_cast<OutputSeen*>(data)->scale = factor;
}
static void HandleOutputText(void*, wl_output*, const char*) {}
static const wl_output_listener kOutputListener = {HandleOutputGeometry, HandleOutputMode, HandleOutputDone,
                                                   HandleOutputScale, HandleOutputText, HandleOutputText};

static void HandleGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    for (Wanted& wanted : session.wanted) {
        if (strcmp(interface, wanted.interface) == 0) wanted.found = true;
    }
    if (strcmp(interface, "zxdg_decoration_manager_v1") == 0) session.decorations = true;
    // wl_output's scale event came with version 2.
    if (strcmp(interface, "wl_output") == 0 && version >= 2 && session.outputCount < 8) {
        auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        if (!output) return;
        session.seen[session.outputCount] = OutputSeen();
        wl_output_add_listener(output, &kOutputListener, &session.seen[session.outputCount]);
        session.outputs[session.outputCount++] = output;
    }
}
static void HandleGlobalRemove(void*, wl_registry*, uint32_t) {}
static const wl_registry_listener kRegistryListener = {HandleGlobal, HandleGlobalRemove};

bool CheckWaylandSession(std::string* why, WaylandSession* found) {
    for (Wanted& wanted : session.wanted) wanted.found = false;
    session.outputCount = 0;
    session.scale = 1;
    session.decorations = false;
    *found = WaylandSession();
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        const char* name = getenv("WAYLAND_DISPLAY");
        *why = std::string("no Wayland compositor answers on ") + (name ? name : "wayland-0") + ": " + strerror(errno);
        return false;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    // The first round trip brings the globals, the second the outputs' properties.
    const bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
    int outputWidth = 0;
    for (int i = 0; i < session.outputCount; ++i) {
        wl_output_destroy(session.outputs[i]);
        if (session.seen[i].scale > session.scale || (session.seen[i].scale == session.scale && !outputWidth)) {
            session.scale = session.seen[i].scale > 1 ? session.seen[i].scale : 1;
            outputWidth = session.seen[i].width;
        }
    }
    session.outputCount = 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    // The compositor went away after it took the connection: the display is lost, as it is later on.
    if (!answered) EndPlatformAtOnce(kWaylandConnectionLost);
    std::string missing;
    for (const Wanted& wanted : session.wanted) {
        if (wanted.found) continue;
        missing += missing.empty() ? "" : ", ";
        missing += wanted.interface;
    }
    if (!missing.empty()) {
        *why = "the Wayland compositor offers no " + missing +
               (session.wanted[3].found ? "" : " (no input seat: no pointer, no keyboard)");
        return false;
    }
    found->scale = session.scale;
    found->outputWidth = outputWidth;
    found->serverDecorations = session.decorations;
    return true;
}
