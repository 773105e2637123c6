// Frames on a Wayland surface against a compositor of the test's own (libwayland-server, on a thread of its own,
// over a socket pair) that keeps the buffers it is given until the test lets them go (or keeps only the newest
// few), and copies into a screen of its own only the rows each commit damages, as a compositor uploading the
// damage does: a frame that finds every buffer held is not shown after a bounded wait, the log says so once, the
// frames after it do not wait, and the first frame after a buffer comes back is shown; only the rows that changed
// are damaged and the screen still shows every frame whole, whichever buffer comes back; at a fractional scale the
// buffer has the output's pixels, in blocks of whole pixels, shown through a viewport at the game's size.
#include <gtest/gtest.h>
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
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_conversion.h"
#include "fractional-scale-v1-server-protocol.h"
#include "linux/wayland_frames.h"
#include "log.h"
#include "test_compositor.h"
#include "viewporter-server-protocol.h"

namespace {
constexpr int kWidth = 8, kHeight = 4;

struct Rectangle {
    int x, y, width, height;
    bool operator==(const Rectangle& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// What a commit with a buffer gave the surface.
struct Shown {
    int width = 0, height = 0;  // the buffer's
    int bufferScale = 1;
    int viewportWidth = -1, viewportHeight = -1;  // the viewport's destination; -1 unset
    std::vector<Rectangle> damage;               // in buffer pixels
    std::vector<uint32_t> pixels;                // the whole buffer's, which a compositor may read too
};

// The compositor: wl_compositor's surfaces, each commit's buffer kept (released when asked, or all but the newest
// `kept` where that is set), wl_shm; wp_viewporter and wp_fractional_scale_manager_v1, which tell the surface the
// preferred scale as it is at its creation and at each commit after it changed.
struct Compositor {
    TestCompositor wayland;
    std::atomic<int> releasesAsked{0};  // buffers to let go, the oldest first
    std::atomic<int> kept{-1};          // where set, a commit lets go all but the newest `kept` buffers
    std::atomic<int> commits{0};        // commits with a buffer attached
    std::atomic<int> preferredScale{0};  // in 120ths; 0 none
    // The compositor's thread alone touches these.
    std::deque<wl_resource*> held;
    wl_resource* attached = nullptr;
    Shown pending;
    wl_resource* fractionalScale = nullptr;
    int scaleSent = 0;
    // ... and these, under the lock, the test's thread too once a round trip has passed.
    std::mutex lock;
    std::vector<Shown> shown;
    std::vector<uint32_t> screen;  // the rows damaged so far, copied from each committed buffer
    int screenWidth = 0;
};

Compositor* compositor = nullptr;

void Attach(wl_client*, wl_resource*, wl_resource* buffer, int32_t, int32_t) {
    compositor->attached = buffer;
}
void SendPreferredScale() {
    const int scale = compositor->preferredScale;
    if (!compositor->fractionalScale || scale == 0 || scale == compositor->scaleSent) return;
    wp_fractional_scale_v1_send_preferred_scale(compositor->fractionalScale, static_cast<uint32_t>(scale));
    compositor->scaleSent = scale;
}
// The damaged rows of the buffer copied onto the screen, which is made anew when the buffer's size changes; the
// whole buffer kept with what the commit gave.
void CopyDamage(wl_resource* resource, Shown& shown) {
    wl_shm_buffer* buffer = wl_shm_buffer_get(resource);
    if (!buffer) return;
    if (static_cast<int>(compositor->screen.size()) != shown.width * shown.height) {
        compositor->screen.assign(static_cast<size_t>(shown.width) * shown.height, 0);
    }
    compositor->screenWidth = shown.width;
    wl_shm_buffer_begin_access(buffer);
    const auto* data = static_cast<const unsigned char*>(wl_shm_buffer_get_data(buffer));
    const int stride = wl_shm_buffer_get_stride(buffer);
    shown.pixels.resize(static_cast<size_t>(shown.width) * shown.height);
    for (int y = 0; y < shown.height; ++y) {
        memcpy(&shown.pixels[static_cast<size_t>(y) * shown.width], data + y * stride, shown.width * 4);
    }
    for (const Rectangle& rectangle : shown.damage) {
        for (int y = rectangle.y; y < rectangle.y + rectangle.height && y < shown.height; ++y) {
            for (int x = rectangle.x; x < rectangle.x + rectangle.width && x < shown.width; ++x) {
                memcpy(&compositor->screen[static_cast<size_t>(y) * shown.width + x], data + y * stride + x * 4, 4);
            }
        }
    }
    wl_shm_buffer_end_access(buffer);
}
void Commit(wl_client*, wl_resource*) {
    SendPreferredScale();
    Shown& pending = compositor->pending;
    if (!compositor->attached) {
        pending.damage.clear();
        return;
    }
    if (wl_shm_buffer* buffer = wl_shm_buffer_get(compositor->attached)) {
        pending.width = wl_shm_buffer_get_width(buffer);
        pending.height = wl_shm_buffer_get_height(buffer);
    }
    {
        std::lock_guard<std::mutex> guard(compositor->lock);
        CopyDamage(compositor->attached, pending);
        compositor->shown.push_back(pending);
    }
    pending.damage.clear();
    compositor->held.push_back(compositor->attached);
    compositor->attached = nullptr;
    ++compositor->commits;
    while (compositor->kept >= 0 && static_cast<int>(compositor->held.size()) > compositor->kept) {
        wl_buffer_send_release(compositor->held.front());
        compositor->held.pop_front();
    }
}
void IgnoreRectangle(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
void DamageBuffer(wl_client*, wl_resource*, int32_t x, int32_t y, int32_t width, int32_t height) {
    compositor->pending.damage.push_back({x, y, width, height});
}
void SetBufferScale(wl_client*, wl_resource*, int32_t scale) {
    compositor->pending.bufferScale = scale;
}

struct wl_surface_interface MakeSurfaceInterface() {
    struct wl_surface_interface surface;
    memset(&surface, 0, sizeof surface);
    surface.destroy = DestroyResource;
    surface.attach = Attach;
    surface.damage = IgnoreRectangle;
    surface.commit = Commit;
    surface.set_buffer_scale = SetBufferScale;
    surface.damage_buffer = DamageBuffer;
    return surface;
}
const struct wl_surface_interface kSurfaceInterface = MakeSurfaceInterface();

void SetViewportSource(wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {}
void SetViewportDestination(wl_client*, wl_resource*, int32_t width, int32_t height) {
    compositor->pending.viewportWidth = width;
    compositor->pending.viewportHeight = height;
}
const struct wp_viewport_interface kViewportInterface = {DestroyResource, SetViewportSource, SetViewportDestination};
void GetViewport(wl_client* client, wl_resource* resource, uint32_t id, wl_resource*) {
    wl_resource* viewport = wl_resource_create(client, &wp_viewport_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(viewport, &kViewportInterface, nullptr, nullptr);
}
const struct wp_viewporter_interface kViewporterInterface = {DestroyResource, GetViewport};
void BindViewporter(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wp_viewporter_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &kViewporterInterface, nullptr, nullptr);
}

const struct wp_fractional_scale_v1_interface kFractionalScaleInterface = {DestroyResource};
void ForgetFractionalScale(wl_resource*) {
    compositor->fractionalScale = nullptr;
}
void GetFractionalScale(wl_client* client, wl_resource* resource, uint32_t id, wl_resource*) {
    wl_resource* scale =
        wl_resource_create(client, &wp_fractional_scale_v1_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(scale, &kFractionalScaleInterface, nullptr, ForgetFractionalScale);
    compositor->fractionalScale = scale;
    compositor->scaleSent = 0;
    SendPreferredScale();
}
const struct wp_fractional_scale_manager_v1_interface kFractionalScalesInterface = {DestroyResource, GetFractionalScale};
void BindFractionalScales(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &wp_fractional_scale_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &kFractionalScalesInterface, nullptr, nullptr);
}

// The buffers the test lets go, the oldest first.
void ReleaseAsked() {
    while (compositor->releasesAsked > 0 && !compositor->held.empty()) {
        wl_buffer_send_release(compositor->held.front());
        compositor->held.pop_front();
        --compositor->releasesAsked;
    }
}

class WaylandFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("wayland-frames-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        logPath = folder + "/Log.txt";
        ASSERT_EQ(OpenLog(logPath.c_str()), 0);
        compositor = &server;
        TestCompositor& wayland = server.wayland;
        ASSERT_NO_FATAL_FAILURE(StartTestCompositor(wayland, &kSurfaceInterface));
        ASSERT_EQ(wl_display_init_shm(wayland.display), 0);
        ASSERT_NE(wl_global_create(wayland.display, &wp_viewporter_interface, 1, nullptr, BindViewporter),
                  nullptr);
        ASSERT_NE(wl_global_create(wayland.display, &wp_fractional_scale_manager_v1_interface, 1, nullptr,
                                   BindFractionalScales),
                  nullptr);
        wayland.eachTurn = ReleaseAsked;
        ASSERT_NO_FATAL_FAILURE(ConnectTestClient(wayland));
        client = wayland.client;
        surface = wayland.surface;
    }

    // Frames at the scale, following the surface's and outputs' or not, and the compositor told of it all.
    void StartFrames(int scale, bool followOutputs) {
        ASSERT_TRUE(StartWaylandFrames(client, surface, kWidth, kHeight, scale, followOutputs));
        ASSERT_GE(wl_display_roundtrip(client), 0);
    }

    // What the last commit gave, once the compositor has had every request of ours.
    Shown FindLastShown() {
        EXPECT_GE(wl_display_roundtrip(client), 0);
        std::lock_guard<std::mutex> guard(server.lock);
        return server.shown.empty() ? Shown() : server.shown.back();
    }

    // The frame as the compositor's screen should show it in a width x height buffer: buffer pixel (x, y) the
    // game pixel (x * kWidth / width, y * kHeight / height), widened.
    static std::vector<uint32_t> Enlarge(const std::vector<uint16_t>& frame, int width, int height) {
        std::vector<uint32_t> widened(frame.size()), pixels(static_cast<size_t>(width) * height);
        ConvertRgb565ToXrgb8888(frame.data(), widened.data(), frame.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels[static_cast<size_t>(y) * width + x] =
                    widened[y * kHeight / height * kWidth + x * kWidth / width];
            }
        }
        return pixels;
    }

    std::vector<uint32_t> CopyScreen() {
        std::lock_guard<std::mutex> guard(server.lock);
        return server.screen;
    }

    void TearDown() override {
        server.releasesAsked = 0;
        EndWaylandFrames();
        EndTestCompositor(server.wayland);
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
    wl_display* client = nullptr;  // the compositor's client and its surface (server.wayland's)
    wl_surface* surface = nullptr;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight, 0xf800);
};

// A frame of its own colour in every pixel.
std::vector<uint16_t> MakeDistinctFrame() {
    std::vector<uint16_t> frame(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) frame[i] = static_cast<uint16_t>(0x0841 * (i + 1));
    return frame;
}
}  // namespace

TEST_F(WaylandFramesTest, HeldWhileTheCompositorKeepsEveryBufferAndShownAgainOnceOneComesBack) {
    StartFrames(1, false);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(ShowWaylandFrame(pixels.data(), 0, kHeight)) << "frame " << frame;
    }
    EXPECT_EQ(CountLogLines("Frames held"), 0);
    // Every buffer with the compositor: the wait ends, and the frame is not shown.
    EXPECT_FALSE(ShowWaylandFrame(pixels.data(), 0, kHeight));
    EXPECT_FALSE(ShowWaylandFrame(pixels.data(), 0, kHeight));
    EXPECT_EQ(CountLogLines("Frames held: the Wayland compositor has let none of the window's buffers go"), 1);
    // One buffer back: the frames are shown again from the first that finds it.
    server.releasesAsked = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        shown = ShowWaylandFrame(pixels.data(), 0, kHeight);
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the release on its way
    }
    EXPECT_TRUE(shown);
    ASSERT_GE(wl_display_roundtrip(client), 0);  // every request of ours has reached the compositor
    EXPECT_EQ(server.commits, 4);
    // Held again, the log says nothing more.
    EXPECT_FALSE(ShowWaylandFrame(pixels.data(), 0, kHeight));
    EXPECT_EQ(CountLogLines("Frames held"), 1);
}

// Frames that change a few rows each, as the present step finds them, at scale 1, 2 and the surface's 1.5, with
// the compositor keeping none, the newest one or the newest two of the buffers after each commit (so that the
// frames go into one, two or all three buffers in turn): only the buffer rows that show the changed rows are
// damaged (none for a frame shown again unchanged), and the screen, which takes only the damaged rows, shows each
// frame whole, as does each buffer committed, though the buffer that comes back holds a frame older than the one
// on screen.
struct Buffering {
    int scale, kept;  // the scale in 120ths: 180 the surface's preferred 1.5
};
class WaylandDamageTest : public WaylandFramesTest, public ::testing::WithParamInterface<Buffering> {};

TEST_P(WaylandDamageTest, DamagesOnlyTheChangedRowsAndTheScreenStaysWholeWhicheverBufferComesBack) {
    struct Change {
        int top, bottom;  // rows changed: each pixel in them given a new colour
    };
    const Change kChanges[] = {{0, kHeight}, {1, 2}, {3, 4}, {0, 1}, {2, 4}, {1, 3}, {2, 2}, {0, 4}, {3, 4}};
    const int scale = GetParam().scale;
    const bool whole = scale % 120 == 0;
    const int width = kWidth * scale / 120, height = kHeight * scale / 120;
    server.kept = GetParam().kept;
    if (whole) {
        StartFrames(scale / 120, false);
    } else {
        server.preferredScale = scale;
        StartFrames(2, true);
        ASSERT_TRUE(FollowWaylandOutputScale());
    }
    std::vector<uint16_t> frame = MakeDistinctFrame();
    int colour = 0;
    for (const Change& change : kChanges) {
        for (int i = change.top * kWidth; i < change.bottom * kWidth; ++i) {
            frame[i] = static_cast<uint16_t>(0xffff - 0x0821 * ++colour);
        }
        ASSERT_TRUE(ShowWaylandFrame(frame.data(), change.top, change.bottom));
        const Shown shown = FindLastShown();
        SCOPED_TRACE("rows " + std::to_string(change.top) + " to " + std::to_string(change.bottom));
        EXPECT_EQ(shown.bufferScale, whole ? scale / 120 : 1);
        // The buffer rows that show the changed game rows: those from the first whose game row is changed.
        const int first = (change.top * height + kHeight - 1) / kHeight;
        const int end = (change.bottom * height + kHeight - 1) / kHeight;
        const std::vector<Rectangle> damage =
            change.top < change.bottom ? std::vector<Rectangle>{{0, first, width, end - first}}
                                       : std::vector<Rectangle>{};
        EXPECT_TRUE(shown.damage == damage) << shown.damage.size() << " rectangles";
        EXPECT_TRUE(CopyScreen() == Enlarge(frame, width, height));
        EXPECT_TRUE(shown.pixels == Enlarge(frame, width, height));
    }
}
INSTANTIATE_TEST_SUITE_P(ScalesAndBuffersKept, WaylandDamageTest,
                         ::testing::Values(Buffering{120, 0}, Buffering{120, 1}, Buffering{120, 2},
                                           Buffering{240, 0}, Buffering{240, 1}, Buffering{240, 2},
                                           Buffering{180, 0}, Buffering{180, 1}, Buffering{180, 2}),
                         [](const ::testing::TestParamInfo<Buffering>& info) {
                             return "Scale" + std::to_string(info.param.scale) + "Of120Kept" +
                                    std::to_string(info.param.kept);
                         });

// The compositor's preferred scales for the surface in turn: a fractional one is drawn at the output's own pixels
// (the game's size times the scale) in blocks of whole pixels, at buffer scale 1, the viewport giving the surface
// the game's size; a whole one as the outputs' scale is, each game pixel an N x N block, the viewport let go.
TEST_F(WaylandFramesTest, FractionalScaleDrawsTheOutputsOwnPixelsShownThroughAViewport) {
    struct Step {
        int preferred;  // in 120ths
        int width, height, bufferScale, viewportWidth, viewportHeight;
        std::vector<int> columns;  // the game column each buffer column shows, at a fractional scale
    };
    const Step kSteps[] = {
        {180, 12, 6, 1, kWidth, kHeight, {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7}},
        {240, 16, 8, 2, -1, -1, {}},
        {150, 10, 5, 1, kWidth, kHeight, {0, 0, 1, 2, 3, 4, 4, 5, 6, 7}},
        {120, 8, 4, 1, -1, -1, {}},
    };
    StartFrames(2, true);
    const std::vector<uint16_t> frame = MakeDistinctFrame();
    std::vector<uint32_t> widened(frame.size());
    ConvertRgb565ToXrgb8888(frame.data(), widened.data(), frame.size());
    for (const Step& step : kSteps) {
        SCOPED_TRACE("preferred scale " + std::to_string(step.preferred) + "/120");
        server.preferredScale = step.preferred;
        // A commit tells the surface the new scale; SDL's reading of the connection would queue it for us.
        ASSERT_TRUE(ShowWaylandFrame(frame.data(), 0, kHeight));
        ASSERT_GE(wl_display_roundtrip(client), 0);
        ASSERT_TRUE(FollowWaylandOutputScale());
        ASSERT_TRUE(ShowWaylandFrame(frame.data(), 0, kHeight));
        const Shown shown = FindLastShown();
        EXPECT_EQ(shown.width, step.width);
        EXPECT_EQ(shown.height, step.height);
        EXPECT_EQ(shown.bufferScale, step.bufferScale);
        EXPECT_EQ(shown.viewportWidth, step.viewportWidth);
        EXPECT_EQ(shown.viewportHeight, step.viewportHeight);
        const std::vector<uint32_t> screen = CopyScreen();
        ASSERT_EQ(screen.size(), static_cast<size_t>(step.width) * step.height);
        if (step.columns.empty()) {
            EXPECT_TRUE(screen == Enlarge(frame, step.width, step.height));
            continue;
        }
        // Every pixel one game pixel's colour, unblended, the rows in blocks as the columns are.
        for (int y = 0; y < step.height; ++y) {
            for (int x = 0; x < step.width; ++x) {
                const int row = y * kHeight / step.height;
                ASSERT_EQ(screen[static_cast<size_t>(y) * step.width + x], widened[row * kWidth + step.columns[x]])
                    << "at " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(CountLogLines("Wayland fractional scale 1.5 (was 2): the window's buffer drawn at the output's own 12 "
                            "x 6 pixels"),
              1);
}
