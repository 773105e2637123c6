// The mouse on a Wayland surface against a compositor of the test's own (libwayland-server, on a thread of its
// own, over a socket pair) with a seat whose pointer it moves and presses as KWin does: at the surface's right
// edge (x = width, which KWin gives the window) the mouse reads that column, unclamped; a button held while the
// pointer leaves the surface reads positions outside it; once the pointer has left, it is far outside.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "linux/mouse_x11.h"
#include "mouse.h"
#include "test_compositor.h"

namespace {
// The compositor (test_compositor.h) with a seat whose pointer the test moves and presses; what the test asks of it
// is done on its thread, the only one that touches its objects.
struct Compositor {
    TestCompositor wayland;
    std::mutex lock;
    std::vector<std::function<void()>> asked;
    std::atomic<int> done{0};  // asks done
    std::vector<wl_resource*> pointers;  // every pointer of the client's, as the compositor sends each event
};

Compositor* compositor = nullptr;

void IgnoreBuffer(wl_client*, wl_resource*, wl_resource*, int32_t, int32_t) {}
void IgnoreRectangle(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
void IgnoreCommit(wl_client*, wl_resource*) {}

struct wl_surface_interface MakeSurfaceInterface() {
    struct wl_surface_interface surface;
    memset(&surface, 0, sizeof surface);
    surface.destroy = DestroyResource;
    surface.attach = IgnoreBuffer;
    surface.damage = IgnoreRectangle;
    surface.commit = IgnoreCommit;
    return surface;
}
const struct wl_surface_interface kSurfaceInterface = MakeSurfaceInterface();

void ForgetPointer(wl_resource* pointer) {
    auto& pointers = compositor->pointers;
    for (size_t i = 0; i < pointers.size(); ++i) {
        if (pointers[i] == pointer) pointers.erase(pointers.begin() + static_cast<long>(i));
    }
}
void IgnoreCursor(wl_client*, wl_resource*, uint32_t, wl_resource*, int32_t, int32_t) {}
const struct wl_pointer_interface kPointerInterface = {IgnoreCursor, DestroyResource};

void GetPointer(wl_client* client, wl_resource* seat, uint32_t id) {
    wl_resource* pointer = wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(seat), id);
    wl_resource_set_implementation(pointer, &kPointerInterface, nullptr, ForgetPointer);
    compositor->pointers.push_back(pointer);
}
void GetNothing(wl_client*, wl_resource*, uint32_t) {}
const struct wl_seat_interface kSeatInterface = {GetPointer, GetNothing, GetNothing, DestroyResource};

void BindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(seat, &kSeatInterface, nullptr, nullptr);
    wl_seat_send_capabilities(seat, WL_SEAT_CAPABILITY_POINTER);
}

// What the test asked, done on the compositor's thread and flushed before it counts as done.
void DoAsked() {
    std::vector<std::function<void()>> asked;
    {
        std::lock_guard<std::mutex> hold(compositor->lock);
        asked.swap(compositor->asked);
    }
    for (auto& ask : asked) ask();
    wl_display_flush_clients(compositor->wayland.display);
    compositor->done += static_cast<int>(asked.size());
}

class WaylandPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        compositor = &server;
        TestCompositor& wayland = server.wayland;
        ASSERT_NO_FATAL_FAILURE(StartTestCompositor(wayland, &kSurfaceInterface));
        ASSERT_NE(wl_global_create(wayland.display, &wl_seat_interface, 5, nullptr, BindSeat), nullptr);
        wayland.eachTurn = DoAsked;
        ASSERT_NO_FATAL_FAILURE(ConnectTestClient(wayland));
        ASSERT_GE(wl_display_roundtrip(wayland.client), 0);
        StartMouse(nullptr, 0, wayland.client, wayland.surface, 1);
    }

    void TearDown() override {
        EndMouse();
        EndTestCompositor(server.wayland);
        compositor = nullptr;
    }

    // The compositor sends its pointer's events (to every pointer of the client's), then the test waits until
    // they are on their way: sent and flushed. The mouse reads them without being told.
    void Send(std::function<void(wl_resource* pointer)> events) {
        const int before = server.done;
        {
            std::lock_guard<std::mutex> hold(server.lock);
            server.asked.push_back([events] {
                for (wl_resource* pointer : compositor->pointers) {
                    events(pointer);
                    if (wl_resource_get_version(pointer) >= WL_POINTER_FRAME_SINCE_VERSION)
                        wl_pointer_send_frame(pointer);
                }
            });
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.done == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_GT(server.done, before);
    }

    // The mouse's reading once the events sent have come: read until it is the one wanted, at most 10 s.
    void ExpectReading(int wantedX, int wantedY, int wantedButtons) {
        int x = 0, y = 0, buttons = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            ReadMousePosition(&x, &y);
            buttons = ReadMouseButtons();
        } while ((x != wantedX || y != wantedY || buttons != wantedButtons) &&
                 std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(x, wantedX);
        EXPECT_EQ(y, wantedY);
        EXPECT_EQ(buttons, wantedButtons);
    }

    Compositor server;
};

uint32_t serial = 1;
}  // namespace

TEST_F(WaylandPointerTest, ReadsTheSurfacesEdgeUnclampedAndAHeldButtonOutside) {
    // The pointer comes in at the right and bottom edges, as KWin gives them: that column and row.
    Send([](wl_resource* pointer) {
        wl_pointer_send_enter(pointer, serial++, compositor->wayland.surfaceMade, wl_fixed_from_int(600),
                              wl_fixed_from_int(400));
    });
    ExpectReading(600, 400, 0);
    Send([](wl_resource* pointer) {
        wl_pointer_send_motion(pointer, 0, wl_fixed_from_double(599.5), wl_fixed_from_int(200));
    });
    ExpectReading(599, 200, 0);
    // Pressed inside and held while the pointer goes out: it is read out there, the button held.
    Send([](wl_resource* pointer) {
        wl_pointer_send_button(pointer, serial++, 0, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    });
    ExpectReading(599, 200, MouseLeft);
    Send([](wl_resource* pointer) {
        wl_pointer_send_motion(pointer, 0, wl_fixed_from_int(700), wl_fixed_from_double(-0.5));
    });
    ExpectReading(700, -1, MouseLeft);
    Send([](wl_resource* pointer) {
        wl_pointer_send_button(pointer, serial++, 0, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        wl_pointer_send_leave(pointer, serial++, compositor->wayland.surfaceMade);
    });
    // Gone elsewhere: far outside, whatever it was last.
    int x = 0, y = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do ReadMousePosition(&x, &y);
    while (x == 700 && std::chrono::steady_clock::now() < deadline);
    EXPECT_LT(x, -1000);
    EXPECT_LT(y, -1000);
    EXPECT_EQ(ReadMouseButtons(), 0);
}
