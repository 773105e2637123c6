// Frames on a native Wayland window without GL: SDL 2.26 has no window surface on Wayland (its fallback wants
// a GPU renderer), so the frames go into shared-memory buffers of our own, attached to the wl_surface SDL made
// and manages (its role, its configure events). Our objects' events (a buffer's release) come on an event queue
// of our own, which SDL's reading of the connection fills as it pumps its events and which only we dispatch.
// Three buffers: a compositor may hold two (sway 1.7 keeps the last one it drew from while the next waits for
// its output's refresh), and a frame waits only where it holds all three, and not for long: a compositor that
// lets none go (one that stopped answering, or never releases) must not stop the game, whose events (a close
// request, SIGTERM) come through the frame loop. After a bounded wait the frame is not shown, and the frames
// after it are shown again as soon as a buffer comes back, without waiting meanwhile.
//
// The outputs' scale is followed while the game runs, unless the player chose one: each output is bound on our
// queue and its scale taken at its done event, and the buffers are made anew at the largest scale of the outputs
// there are, as at start. Not the surface's own outputs: SDL 2.26 listens to the surface's enter and leave events
// (a surface has one listener) and keeps only the first done event of each output, so neither it nor we could
// tell them; buffers at a larger scale than the output's are shown shrunk by a whole factor, which keeps them
// crisp. Where the compositor offers wp_fractional_scale_v1 and wp_viewporter (KWin does), the surface's own
// preferred scale rules instead: at a fractional one (1.5) the buffers have the output's own pixels (900 x 600),
// each game pixel a block of whole pixels, 1 or 2 across and down, and a viewport gives the surface the game's
// size, so that the compositor shows them pixel for pixel rather than shrinking a 2x buffer and blending it.
//
// Only the rows that changed are damaged, as on X11: a frame converts into its buffer the rows that buffer lacks
// (those changed by every frame shown since it was last on screen, and this frame's), and tells the compositor
// of this frame's changed rows alone, for it to upload and draw again.
// Depends on libwayland-client, the core's RGB565 widening and the end on a lost display.
#include "linux/wayland_frames.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/frame_conversion.h"
#include "fractional-scale-v1-client-protocol.h"
#include "linux/display_lost.h"
#include "log.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {
constexpr int kBufferCount = 3;
constexpr int kMaxOutputs = 8;
// A larger scale is drawn at this one, which the compositor enlarges: three buffers at 8 take 176 MiB.
constexpr int kMaxScale = 8;
// Scales in 120ths, as the fractional scale protocol gives them: 180 is 1.5.
constexpr int kWholeScale = 120;
// How long a frame waits for the compositor to let a buffer go, where it holds all three. sway lets one go at
// its output's next refresh; six refreshes at 60 Hz without one is no compositor at work.
constexpr int kReleaseWaitMs = 100;
// How long the end waits for the compositor to answer at all.
constexpr int kEndWaitMs = 1000;

struct Buffer {
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    bool busy = false;  // the compositor has it
    // The frame's rows [staleTop, staleBottom) in which it differs from the frame on screen, as far as the
    // frames shown since it was last are known: all of them in a new buffer, none in the one on screen.
    int staleTop = 0, staleBottom = 0;
};

struct Output {
    wl_output* output = nullptr;  // null: a free place
    uint32_t name = 0;            // its global's
    uint32_t version = 0;
    int pendingScale = 1;  // announced since its last done event
    int scale = 0;         // as of its last done event; 0 before the first
};
}  // namespace

static struct {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;  // the display on our queue
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    // Where the compositor offers both, at a fractional scale the buffers have the output's own pixels, shown
    // at the game's size through a viewport.
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScales = nullptr;
    wp_fractional_scale_v1* fractionalScale = nullptr;  // the surface's
    wp_viewport* viewport = nullptr;                    // the surface's, made at the first fractional scale
    bool viewportSized = false;                         // its destination is the game's size
    int preferredScale = 0;  // the surface's, in 120ths, as the compositor last said; 0 before it has
    Buffer buffers[kBufferCount];
    void* memory = nullptr;
    size_t size = 0;
    int width = 0, height = 0;
    int scale = kWholeScale;  // the buffers', in 120ths: a multiple of 120 is a buffer scale, else a viewport's
    int bufferWidth = 0, bufferHeight = 0;
    int last = -1;  // the buffer committed last
    bool held = false;        // frames are not being shown: the compositor let no buffer go within the wait
    bool heldLogged = false;  // the log said so
    bool followOutputs = false;  // the buffers' scale follows the outputs'
    Output outputs[kMaxOutputs];
    int unavailableScale = 0;  // a scale (in 120ths) whose buffers could not be had, not tried again
} frames;

static void HandleOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                                 const char*, int32_t) {}
static void HandleOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
static void HandleOutputDone(void* data, wl_output*) {
    Output* output = static_cast<Output*>(data);
    output->scale = output->pendingScale > 1 ? output->pendingScale : 1;
}
static void HandleOutputScale(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->pendingScale = factor;
}
static void HandleOutputText(void*, wl_output*, const char*) {}
static const wl_output_listener kOutputListener = {HandleOutputGeometry, HandleOutputMode, HandleOutputDone,
                                                   HandleOutputScale, HandleOutputText, HandleOutputText};

static void ReleaseOutput(Output& output) {
    if (output.version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output.output);
    } else {
        wl_output_destroy(output.output);
    }
    output = Output();
}

static void HandlePreferredScale(void*, wp_fractional_scale_v1*, uint32_t scale) {
    frames.preferredScale = static_cast<int>(scale);
}
static const wp_fractional_scale_v1_listener kFractionalScaleListener = {HandlePreferredScale};

static void HandleGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (strcmp(interface, "wl_shm") == 0 && !frames.shm)
        frames.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    // The surface's own scale, fractional or not, where it is followed.
    if (frames.followOutputs && strcmp(interface, "wp_viewporter") == 0 && !frames.viewporter) {
        frames.viewporter =
            static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    }
    if (frames.followOutputs && strcmp(interface, "wp_fractional_scale_manager_v1") == 0 &&
        !frames.fractionalScales) {
        frames.fractionalScales = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    }
    // wl_output's scale event came with version 2, its release request with 3.
    if (strcmp(interface, "wl_output") != 0 || !frames.followOutputs || version < 2) return;
    for (Output& output : frames.outputs) {
        if (output.output) continue;
        output.version = version < 3 ? version : 3;
        output.output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, output.version));
        if (!output.output) return;
        output.name = name;
        wl_output_add_listener(output.output, &kOutputListener, &output);
        return;
    }
}
// An output unplugged or turned off: its scale counts no more.
static void HandleGlobalRemove(void*, wl_registry*, uint32_t name) {
    for (Output& output : frames.outputs) {
        if (output.output && output.name == name) ReleaseOutput(output);
    }
}
static const wl_registry_listener kRegistryListener = {HandleGlobal, HandleGlobalRemove};

static void HandleRelease(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}
static const wl_buffer_listener kBufferListener = {HandleRelease};

static void EndBuffers() {
    for (Buffer& buffer : frames.buffers) {
        if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
        buffer = Buffer();
    }
    if (frames.memory) munmap(frames.memory, frames.size);
    frames.memory = nullptr;
    frames.size = 0;
    frames.last = -1;
}

// The frame's size in buffer pixels at a scale in 120ths, rounded to the nearest pixel as the compositor rounds
// the surface's size to its output's pixels.
static int ScaleLength(int length, int scale) {
    return (length * scale + kWholeScale / 2) / kWholeScale;
}

// Three buffers of the frame's size at `scale` (in 120ths), in one shared-memory file, in place of those there
// were: false (and the reason logged, the buffers there were kept) when they cannot be had.
static bool MakeBuffers(int scale) {
    const int bufferWidth = ScaleLength(frames.width, scale), bufferHeight = ScaleLength(frames.height, scale);
    const size_t one = static_cast<size_t>(bufferWidth) * bufferHeight * 4;
    const int fd = memfd_create("orukademu-frames", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(one * kBufferCount)) != 0) {
        WriteLog("No shared memory for the frames: %s", strerror(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    void* memory = mmap(nullptr, one * kBufferCount, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        WriteLog("No shared memory for the frames: %s", strerror(errno));
        close(fd);
        return false;
    }
    // The compositor keeps the buffer it shows whatever becomes of ours.
    EndBuffers();
    frames.memory = memory;
    frames.size = one * kBufferCount;
    frames.scale = scale;
    frames.bufferWidth = bufferWidth;
    frames.bufferHeight = bufferHeight;
    wl_shm_pool* pool = wl_shm_create_pool(frames.shm, fd, static_cast<int32_t>(frames.size));
    for (int i = 0; i < kBufferCount; ++i) {
        Buffer& buffer = frames.buffers[i];
        buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(one * i), bufferWidth, bufferHeight,
                                                  bufferWidth * 4, WL_SHM_FORMAT_XRGB8888);
        buffer.pixels = static_cast<char*>(frames.memory) + one * i;
        buffer.busy = false;
        buffer.staleTop = 0;
        buffer.staleBottom = frames.height;
        wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
}

bool StartWaylandFrames(void* display, void* surface, int width, int height, int scale, bool followOutputs) {
    frames.display = static_cast<wl_display*>(display);
    frames.surface = static_cast<wl_surface*>(surface);
    frames.width = width;
    frames.height = height;
    frames.last = -1;
    frames.held = false;
    frames.heldLogged = false;
    frames.followOutputs = followOutputs;
    frames.unavailableScale = 0;
    frames.preferredScale = 0;
    frames.viewportSized = false;
    frames.queue = wl_display_create_queue(frames.display);
    frames.wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(frames.display));
    if (!frames.queue || !frames.wrapper) {
        WriteLog("No Wayland event queue for the frames");
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(frames.wrapper), frames.queue);
    frames.registry = wl_display_get_registry(frames.wrapper);
    wl_registry_add_listener(frames.registry, &kRegistryListener, nullptr);
    if (wl_display_roundtrip_queue(frames.display, frames.queue) < 0) EndPlatformAtOnce(kWaylandConnectionLost);
    if (!frames.shm) {
        WriteLog("No Wayland shared memory for the frames");
        return false;
    }
    // The surface's preferred scale comes once it is on an output, as the outputs' scales come later, as SDL
    // reads the connection; the one found at start serves until then.
    if (frames.viewporter && frames.fractionalScales) {
        frames.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(frames.fractionalScales,
                                                                                     frames.surface);
        wp_fractional_scale_v1_add_listener(frames.fractionalScale, &kFractionalScaleListener, nullptr);
    }
    return MakeBuffers(kWholeScale * (scale < 1 ? 1 : scale > kMaxScale ? kMaxScale : scale));
}

static bool IsWholeScale(int scale) {
    return scale % kWholeScale == 0;
}

// The buffer's rows [top, bottom) of the frame: where it is on screen, the rows of the surface that differ from
// the frame before.
static void DamageRows(int top, int bottom) {
    const int first = FindStretchedRow(top, frames.height, frames.bufferHeight);
    const int end = FindStretchedRow(bottom, frames.height, frames.bufferHeight);
    wl_surface_damage_buffer(frames.surface, 0, first, frames.bufferWidth, end - first);
}

// The buffer committed with its rows [top, bottom) damaged, those that differ from the frame on screen; none
// for a buffer that shows the frame on screen again.
static void Commit(int index, int top, int bottom) {
    // A whole scale is the buffer's; at a fractional one the buffer has the output's pixels, and the viewport
    // gives the surface the game's size.
    if (IsWholeScale(frames.scale)) {
        wl_surface_set_buffer_scale(frames.surface, frames.scale / kWholeScale);
        if (frames.viewportSized) wp_viewport_set_destination(frames.viewport, -1, -1);
        frames.viewportSized = false;
    } else {
        wl_surface_set_buffer_scale(frames.surface, 1);
        if (!frames.viewportSized) wp_viewport_set_destination(frames.viewport, frames.width, frames.height);
        frames.viewportSized = true;
    }
    wl_surface_attach(frames.surface, frames.buffers[index].buffer, 0, 0);
    if (top < bottom) DamageRows(top, bottom);
    wl_surface_commit(frames.surface);
    frames.buffers[index].busy = true;
    frames.last = index;
    wl_display_flush(frames.display);
}

// The first buffer the compositor does not hold, or -1.
static int FindFreeBuffer() {
    for (int i = 0; i < kBufferCount; ++i) {
        if (!frames.buffers[i].busy) return i;
    }
    return -1;
}

static long ReadMonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {
enum WaitOutcome { WaitMet, WaitTimedOut, WaitFailed };
}  // namespace

// Our queue's events dispatched, and the connection read for up to timeoutMs (at least once, however short),
// until met() (the events for SDL's queue that come meanwhile wait there for SDL's next look).
template <typename Condition>
static WaitOutcome WaitOnQueue(int timeoutMs, Condition met) {
    const long deadline = ReadMonotonicMs() + timeoutMs;
    bool looked = false;  // at the connection itself, not only at what SDL's reading of it has queued for us
    for (;;) {
        while (wl_display_prepare_read_queue(frames.display, frames.queue) != 0) {
            if (wl_display_dispatch_queue_pending(frames.display, frames.queue) < 0) return WaitFailed;
        }
        const long left = deadline - ReadMonotonicMs();
        if (met() || (left <= 0 && looked)) {
            wl_display_cancel_read(frames.display);
            return met() ? WaitMet : WaitTimedOut;
        }
        // What is not sent yet may be what the compositor waits for; a full socket (EAGAIN) is no failure.
        wl_display_flush(frames.display);
        pollfd connection = {wl_display_get_fd(frames.display), POLLIN, 0};
        looked = true;
        if (poll(&connection, 1, left > 0 ? static_cast<int>(left) : 0) > 0) {
            if (wl_display_read_events(frames.display) < 0) return WaitFailed;
        } else {
            wl_display_cancel_read(frames.display);  // the time is up, or a signal came: looked at again above
        }
        if (wl_display_dispatch_queue_pending(frames.display, frames.queue) < 0) return WaitFailed;
    }
}

static void HandleSyncDone(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}
static const wl_callback_listener kSyncListener = {HandleSyncDone};

// Before the window goes, SDL waits for the compositor's answer to a round trip of its own, without end: where
// the compositor does not answer ours within kEndWaitMs (it has stopped), the connection is shut down, so that
// SDL's waits fail at once and the game ends all the same.
static void LetUnansweringCompositorGo() {
    if (!frames.display || !frames.wrapper || !frames.queue) return;
    bool answered = false;
    wl_callback* sync = wl_display_sync(frames.wrapper);
    wl_callback_add_listener(sync, &kSyncListener, &answered);
    const WaitOutcome outcome = WaitOnQueue(kEndWaitMs, [&answered] { return answered; });
    wl_callback_destroy(sync);
    if (outcome != WaitTimedOut) return;
    WriteLog("The Wayland compositor did not answer within %d ms; its connection is shut down rather than waited "
             "for",
             kEndWaitMs);
    shutdown(wl_display_get_fd(frames.display), SHUT_RDWR);
}

void EndWaylandFrames() {
    LetUnansweringCompositorGo();
    EndBuffers();
    // The outputs stay until the window's surface has gone (EndWaylandOutputs), on SDL's queue once ours is.
    for (Output& output : frames.outputs) {
        if (output.output) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(output.output), nullptr);
    }
    if (frames.shm) wl_shm_destroy(frames.shm);
    frames.shm = nullptr;
    if (frames.viewport) wp_viewport_destroy(frames.viewport);
    frames.viewport = nullptr;
    frames.viewportSized = false;
    if (frames.fractionalScale) wp_fractional_scale_v1_destroy(frames.fractionalScale);
    frames.fractionalScale = nullptr;
    if (frames.viewporter) wp_viewporter_destroy(frames.viewporter);
    frames.viewporter = nullptr;
    if (frames.fractionalScales) wp_fractional_scale_manager_v1_destroy(frames.fractionalScales);
    frames.fractionalScales = nullptr;
    frames.preferredScale = 0;
    if (frames.registry) wl_registry_destroy(frames.registry);
    frames.registry = nullptr;
    if (frames.wrapper) wl_proxy_wrapper_destroy(frames.wrapper);
    frames.wrapper = nullptr;
    if (frames.queue) wl_event_queue_destroy(frames.queue);
    frames.queue = nullptr;
    frames.display = nullptr;
    frames.surface = nullptr;
    frames.followOutputs = false;
}

void EndWaylandOutputs() {
    for (Output& output : frames.outputs) {
        if (output.output) ReleaseOutput(output);
    }
}

// A scale in 120ths in words: "2", "1.5", "1.25".
static void DescribeScale(int scale, char* text, size_t size) {
    if (IsWholeScale(scale)) {
        snprintf(text, size, "%d", scale / kWholeScale);
        return;
    }
    int hundredths = (scale % kWholeScale * 100 + kWholeScale / 2) / kWholeScale;
    snprintf(text, size, hundredths % 10 == 0 ? "%d.%d" : "%d.%02d", scale / kWholeScale,
             hundredths % 10 == 0 ? hundredths / 10 : hundredths);
}

bool FollowWaylandOutputScale() {
    if (!frames.memory || !frames.followOutputs) return false;
    if (wl_display_dispatch_queue_pending(frames.display, frames.queue) < 0) {
        EndPlatformAtOnce(kWaylandConnectionLost);
    }
    int wanted = 0;
    for (const Output& output : frames.outputs) {
        if (output.output && output.scale > wanted) wanted = output.scale;
    }
    if (wanted > kMaxScale) wanted = kMaxScale;
    wanted *= kWholeScale;
    // Where the compositor tells the surface's own scale, that one, which may be fractional: the outputs' are
    // whole, rounded up, and buffers at a larger whole scale would be shrunk and blended. A fractional one is
    // drawn at the output's own pixels, which the compositor shows as they are.
    const int preferred = frames.preferredScale;
    if (preferred > 0) {
        const int largest = kMaxScale * kWholeScale;
        wanted = preferred < kWholeScale ? kWholeScale : preferred > largest ? largest : preferred;
    }
    const bool fractional = !IsWholeScale(wanted);
    // No output (yet, or any more), no scale of the surface's: the scale stays.
    if (wanted == 0) return false;
    if (wanted == frames.scale || wanted == frames.unavailableScale) return false;
    if (fractional && !frames.viewport) {
        frames.viewport = wp_viewporter_get_viewport(frames.viewporter, frames.surface);
    }
    const int was = frames.scale;
    if (!MakeBuffers(wanted)) {
        frames.unavailableScale = wanted;
        return false;
    }
    frames.unavailableScale = 0;
    char scaleWas[16];
    DescribeScale(was, scaleWas, sizeof scaleWas);
    if (fractional) {
        char scaleNow[16];
        DescribeScale(wanted, scaleNow, sizeof scaleNow);
        WriteLog("Wayland fractional scale %s (was %s): the window's buffer drawn at the output's own %d x %d "
                 "pixels, each game pixel a block of whole pixels (nearest neighbour, 1 or 2 pixels across and "
                 "down at 1.5), shown at %d x %d through a viewport",
                 scaleNow, scaleWas, frames.bufferWidth, frames.bufferHeight, frames.width, frames.height);
    } else {
        WriteLog("Wayland output scale %d (was %s): each game pixel drawn as %d x %d pixels of the window's buffer",
                 wanted / kWholeScale, scaleWas, wanted / kWholeScale, wanted / kWholeScale);
    }
    return true;
}

// The frame's rows [top, bottom) into buffer `index` at the buffers' scale.
static void ConvertRows(const uint16_t* pixels, int index, int top, int bottom) {
    const size_t pitch = static_cast<size_t>(frames.bufferWidth) * 4;
    unsigned char* rows = static_cast<unsigned char*>(frames.buffers[index].pixels);
    if (IsWholeScale(frames.scale)) {
        const int scale = frames.scale / kWholeScale;
        ConvertFrameToXrgb8888(pixels + static_cast<size_t>(top) * frames.width, frames.width, bottom - top,
                               rows + static_cast<size_t>(top) * scale * pitch, pitch, scale);
    } else {
        ConvertFrameToXrgb8888Stretched(pixels, frames.width, frames.height, top, bottom, rows, pitch,
                                        frames.bufferWidth, frames.bufferHeight);
    }
}

bool ShowWaylandFrame(const uint16_t* pixels, int top, int bottom) {
    if (!frames.memory) return false;
    // While frames are held, only a look at what has come: the game goes on at its pace meanwhile.
    const WaitOutcome outcome = WaitOnQueue(frames.held ? 0 : kReleaseWaitMs, [] { return FindFreeBuffer() >= 0; });
    if (outcome == WaitFailed) EndPlatformAtOnce(kWaylandConnectionLost);
    const int free = FindFreeBuffer();
    if (free < 0) {
        frames.held = true;
        if (!frames.heldLogged) {
            frames.heldLogged = true;
            WriteLog("Frames held: the Wayland compositor has let none of the window's buffers go for %d ms (it "
                     "does not release buffers, or has stopped answering); the game goes on, and frames are shown "
                     "again once it does",
                     kReleaseWaitMs);
        }
        return false;
    }
    frames.held = false;
    // The buffer holds an older frame: what it needs is what changed since, the rows changed by every frame
    // shown since it was last, and those of this one. The compositor is told only of this frame's.
    Buffer& buffer = frames.buffers[free];
    const int convertTop = buffer.staleTop < buffer.staleBottom && buffer.staleTop < top ? buffer.staleTop : top;
    const int convertBottom =
        buffer.staleTop < buffer.staleBottom && buffer.staleBottom > bottom ? buffer.staleBottom : bottom;
    if (convertTop < convertBottom) ConvertRows(pixels, free, convertTop, convertBottom);
    for (Buffer& other : frames.buffers) {
        if (&other == &buffer || top >= bottom) continue;
        if (other.staleTop >= other.staleBottom) {
            other.staleTop = top;
            other.staleBottom = bottom;
        } else {
            if (top < other.staleTop) other.staleTop = top;
            if (bottom > other.staleBottom) other.staleBottom = bottom;
        }
    }
    buffer.staleTop = buffer.staleBottom = 0;
    Commit(free, top, bottom);
    return true;
}

void RepaintWaylandFrame() {
    if (!frames.memory || frames.last < 0) return;
    wl_surface_damage_buffer(frames.surface, 0, 0, frames.bufferWidth, frames.bufferHeight);
    wl_surface_commit(frames.surface);
    wl_display_flush(frames.display);
}

void FixWaylandWindowSize(void* toplevel, int width, int height) {
    auto* shell = static_cast<xdg_toplevel*>(toplevel);
    if (!shell) return;
    xdg_toplevel_set_min_size(shell, width, height);
    xdg_toplevel_set_max_size(shell, width, height);
}
