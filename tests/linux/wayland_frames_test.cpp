// Frames on a Wayland surface against a compositor of the test's own (libwayland-server, on a thread of its own,
// over a socket pair) that keeps every buffer it is given until the test lets one go: a frame that finds every
// buffer held is not shown after a bounded wait, the log says so once, the frames after it do not wait, and the
// first frame after a buffer comes back is shown.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "linux/wayland_frames.h"
#include "log.h"

namespace {
constexpr int kWidth = 8, kHeight = 4;

// The compositor: wl_compositor's surfaces, each commit's buffer kept (never released but when asked), wl_shm.
struct Compositor {
    wl_display* display = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> releasesAsked{0};  // buffers to let go, the oldest first
    std::atomic<int> commits{0};        // commits with a buffer attached
    std::deque<wl_resource*> held;      // the compositor's thread alone touches these
    wl_resource* attached = nullptr;
};

Compositor* compositor = nullptr;

void Destroy(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}
void Attach(wl_client*, wl_resource*, wl_resource* buffer, int32_t, int32_t) {
    compositor->attached = buffer;
}
void Commit(wl_client*, wl_resource*) {
    if (!compositor->attached) return;
    compositor->held.push_back(compositor->attached);
    compositor->attached = nullptr;
    ++compositor->commits;
}
void IgnoreRectangle(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
void IgnoreScale(wl_client*, wl_resource*, int32_t) {}

struct wl_surface_interface MakeSurfaceInterface() {
    struct wl_surface_interface surface;
    memset(&surface, 0, sizeof surface);
    surface.destroy = Destroy;
    surface.attach = Attach;
    surface.damage = IgnoreRectangle;
    surface.commit = Commit;
    surface.set_buffer_scale = IgnoreScale;
    surface.damage_buffer = IgnoreRectangle;
    return surface;
}
const struct wl_surface_interface kSurfaceInterface = MakeSurfaceInterface();

void CreateSurface(wl_client* client, wl_resource* resource, uint32_t id) {
    wl_resource* surface = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(surface, &kSurfaceInterface, nullptr, nullptr);
}
const struct wl_compositor_interface kCompositorInterface = {CreateSurface, nullptr};

void BindCompositor(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &kCompositorInterface, nullptr, nullptr);
}

void RunCompositor() {
    wl_event_loop* loop = wl_display_get_event_loop(compositor->display);
    while (!compositor->stop) {
        wl_event_loop_dispatch(loop, 5);
        while (compositor->releasesAsked > 0 && !compositor->held.empty()) {
            wl_buffer_send_release(compositor->held.front());
            compositor->held.pop_front();
            --compositor->releasesAsked;
        }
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

class WaylandFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("wayland-frames-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        logPath = folder + "/Log.txt";
        ASSERT_EQ(OpenLog(logPath.c_str()), 0);
        compositor = &server;
        server.display = wl_display_create();
        ASSERT_NE(server.display, nullptr);
        ASSERT_EQ(wl_display_init_shm(server.display), 0);
        ASSERT_NE(wl_global_create(server.display, &wl_compositor_interface, 4, nullptr, BindCompositor), nullptr);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ASSERT_NE(wl_client_create(server.display, ends[0]), nullptr);
        server.thread = std::thread(RunCompositor);
        client = wl_display_connect_to_fd(ends[1]);
        ASSERT_NE(client, nullptr);
        registry = wl_display_get_registry(client);
        wl_registry_add_listener(registry, &kRegistryListener, &surfaces);
        ASSERT_GE(wl_display_roundtrip(client), 0);
        ASSERT_NE(surfaces, nullptr);
        surface = wl_compositor_create_surface(surfaces);
        ASSERT_TRUE(StartWaylandFrames(client, surface, kWidth, kHeight, 1, false));
    }

    void TearDown() override {
        server.releasesAsked = 0;
        EndWaylandFrames();
        if (surface) wl_surface_destroy(surface);
        if (surfaces) wl_compositor_destroy(surfaces);
        if (registry) wl_registry_destroy(registry);
        if (client) wl_display_disconnect(client);
        server.stop = true;
        if (server.thread.joinable()) server.thread.join();
        // Its client gone too where the compositor's thread ended before it saw the hang-up.
        if (server.display) wl_display_destroy_clients(server.display);
        if (server.display) wl_display_destroy(server.display);
        compositor = nullptr;
        CloseLog();
        std::filesystem::remove_all(folder);
    }

    int CountLogLines(const std::string& part) {
        std::ifstream file(logPath, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        int count = 0;
        std::string line;
        while (std::getline(text, line)) count += line.find(part) != std::string::npos;
        return count;
    }

    Compositor server;
    std::string folder, logPath;
    wl_display* client = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* surfaces = nullptr;
    wl_surface* surface = nullptr;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight, 0xf800);
};
}  // namespace

TEST_F(WaylandFramesTest, HeldWhileTheCompositorKeepsEveryBufferAndShownAgainOnceOneComesBack) {
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(ShowWaylandFrame(pixels.data())) << "frame " << frame;
    EXPECT_EQ(CountLogLines("Frames held"), 0);
    // Every buffer with the compositor: the wait ends, and the frame is not shown.
    EXPECT_FALSE(ShowWaylandFrame(pixels.data()));
    EXPECT_FALSE(ShowWaylandFrame(pixels.data()));
    EXPECT_EQ(CountLogLines("Frames held: the Wayland compositor has let none of the window's buffers go"), 1);
    // One buffer back: the frames are shown again from the first that finds it.
    server.releasesAsked = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        shown = ShowWaylandFrame(pixels.data());
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the release on its way
    }
    EXPECT_TRUE(shown);
    ASSERT_GE(wl_display_roundtrip(client), 0);  // every request of ours has reached the compositor
    EXPECT_EQ(server.commits, 4);
    // Held again, the log says nothing more.
    EXPECT_FALSE(ShowWaylandFrame(pixels.data()));
    EXPECT_EQ(CountLogLines("Frames held"), 1);
}
