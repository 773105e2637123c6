// A pointer of KWin's fake input (org_kde_kwin_fake_input), moved and pressed as a mouse is, for the player
// tests on KWin, which offers no wlroots virtual pointer: reads commands from its standard input, one a line,
// and answers each with "ok" once KWin has handled it (a round trip). KWin takes fake input only from a client
// it trusts, which KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 in its environment makes every client.
//   move X Y    the pointer to (X, Y) of the layout of the outputs, in its logical pixels (fractions too)
//   down / up   the left button
// Usage: kwin_fake_input (with WAYLAND_DISPLAY and XDG_RUNTIME_DIR set)
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "fake-input-client-protocol.h"

static org_kde_kwin_fake_input* fakeInput = nullptr;

static void HandleGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    // Version 3 has absolute motion.
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
}
static void HandleGlobalRemove(void*, wl_registry*, uint32_t) {}
static const wl_registry_listener kListener = {HandleGlobal, HandleGlobalRemove};

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        fprintf(stderr, "kwin_fake_input: no Wayland compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        fprintf(stderr, "kwin_fake_input: the compositor offers no org_kde_kwin_fake_input of version 3\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "orukademu tests", "the player's mouse");
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "kwin_fake_input: the compositor refused the fake input\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        double x, y;
        if (sscanf(line, "move %lf %lf", &x, &y) == 2) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_double(x),
                                                            wl_fixed_from_double(y));
        } else if (strncmp(line, "down", 4) == 0 || strncmp(line, "up", 2) == 0) {
            org_kde_kwin_fake_input_button(fakeInput, BTN_LEFT,
                                           line[0] == 'd' ? WL_POINTER_BUTTON_STATE_PRESSED
                                                          : WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            fprintf(stderr, "kwin_fake_input: unknown command %s", line);
            return 2;
        }
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "kwin_fake_input: the compositor went away\n");
            return 1;
        }
        printf("ok\n");
        fflush(stdout);
    }
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
