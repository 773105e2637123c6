// A Wayland compositor of a test's own for the native window's tests: libwayland-server on a thread of its own,
// its one client the test's connection over a socket pair, wl_compositor's surfaces made with the interface the
// test gives them; the test adds its other globals between StartTestCompositor and ConnectTestClient.
#pragma once
#include <wayland-client.h>
#include <wayland-server.h>

#include <atomic>
#include <functional>
#include <thread>

struct TestCompositor {
    // The server's side: touched on the compositor's thread alone once it runs.
    wl_display* display = nullptr;
    const struct wl_surface_interface* surfaceInterface = nullptr;
    wl_resource* surfaceMade = nullptr;  // the last surface the client made
    std::function<void()> eachTurn;      // on the compositor's thread after each dispatch, before the flush
    std::thread thread;
    std::atomic<bool> stop{false};
    // The client's side: the test's thread's.
    wl_display* client = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* surfaces = nullptr;
    wl_surface* surface = nullptr;
};

// The server's display, with wl_compositor (version 4) among its globals: its surfaces get surfaceInterface.
void StartTestCompositor(TestCompositor& compositor, const struct wl_surface_interface* surfaceInterface);
// The client connected, the compositor's thread started, wl_compositor bound and one surface made.
void ConnectTestClient(TestCompositor& compositor);
// The client's objects and connection gone, the thread ended and the server's display destroyed.
void EndTestCompositor(TestCompositor& compositor);
// A request's handler that destroys its resource, as every destructor request does.
void DestroyResource(wl_client*, wl_resource* resource);
