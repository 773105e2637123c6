/*
 * Serves Wayland requests on a second thread while the test plays the client on its own.
 * StartTestCompositor makes the display and its global, ConnectTestClient joins the two sides by a
 * socket pair and starts the thread, and EndTestCompositor takes both down. The callbacks reach
 * the TestCompositor through raw pointers, so it must stay at one address until the end.
 */
#include "test_compositor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>

namespace {
void CreateSurface(wl_client* client, wl_resource* resource, uint32_t id) {
    auto* compositor = static_cast<TestCompositor*>(wl_resource_get_user_data(resource));
    wl_resource* surface = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(surface, compositor->surfaceInterface, nullptr, nullptr);
    compositor->surfaceMade = surface;
}
// create_region has no handler, so a client must not ask for a region.
const struct wl_compositor_interface kCompositorInterface = {CreateSurface, nullptr};

void BindCompositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &kCompositorInterface, data, nullptr);
}

void RunCompositor(TestCompositor* compositor) {
    wl_event_loop* loop = wl_display_get_event_loop(compositor->display);
    while (!compositor->stop) {
        // Waits at most 5 ms, so stop is seen and eachTurn runs even when the client sends
        // nothing.
        wl_event_loop_dispatch(loop, 5);
        if (compositor->eachTurn) compositor->eachTurn();
        wl_display_flush_clients(compositor->display);
    }
}

void HandleGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (strcmp(interface, "wl_compositor") == 0)
        *static_cast<wl_compositor**>(data) =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
}
void HandleGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {HandleGlobal, HandleGlobalRemove};
}  // namespace

void DestroyResource(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

void StartTestCompositor(TestCompositor& compositor, const struct wl_surface_interface* surfaceInterface) {
    // Only the pointer is kept: the table must outlive every surface made with it.
    compositor.surfaceInterface = surfaceInterface;
    compositor.display = wl_display_create();
    ASSERT_NE(compositor.display, nullptr);
    ASSERT_NE(wl_global_create(compositor.display, &wl_compositor_interface, 4, &compositor, BindCompositor),
              nullptr);
}

void ConnectTestClient(TestCompositor& compositor) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_NE(wl_client_create(compositor.display, ends[0]), nullptr);
    // Started once the server's client exists, so no other thread is using the display, and before
    // the round trip below, which blocks until this thread answers.
    compositor.thread = std::thread(RunCompositor, &compositor);
    compositor.client = wl_display_connect_to_fd(ends[1]);
    ASSERT_NE(compositor.client, nullptr);
    compositor.registry = wl_display_get_registry(compositor.client);
    wl_registry_add_listener(compositor.registry, &kRegistryListener, &compositor.surfaces);
    // The registry was asked for before the round trip's sync, so HandleGlobal has seen every
    // global by the time this returns.
    ASSERT_GE(wl_display_roundtrip(compositor.client), 0);
    ASSERT_NE(compositor.surfaces, nullptr);
    // Only queued here; it reaches the compositor with the client's next flush or round trip.
    compositor.surface = wl_compositor_create_surface(compositor.surfaces);
}

void EndTestCompositor(TestCompositor& compositor) {
    // The null checks let this run after a setup that stopped halfway. Proxies go before the
    // connection they belong to.
    if (compositor.surface) wl_surface_destroy(compositor.surface);
    if (compositor.surfaces) wl_compositor_destroy(compositor.surfaces);
    if (compositor.registry) wl_registry_destroy(compositor.registry);
    if (compositor.client) wl_display_disconnect(compositor.client);
    compositor.stop = true;
    // Past the join the display is this thread's alone to destroy.
    if (compositor.thread.joinable()) compositor.thread.join();
    // Its client gone too where the compositor's thread ended before it saw the hang-up.
    if (compositor.display) wl_display_destroy_clients(compositor.display);
    if (compositor.display) wl_display_destroy(compositor.display);
}
