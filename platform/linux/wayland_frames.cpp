// Frames on a native Wayland window without GL: SDL 2.26 has no window surface on Wayland (its fallback wants
// a GPU renderer), so the frames go into shared-memory buffers of our own, attached to the wl_surface SDL made
// and manages (its role, its configure events). Our objects' events (a buffer's release) come on an event queue
// of our own, which SDL's reading of the connection fills as it pumps its events and which only we dispatch.
// Three buffers: a compositor may hold two (sway 1.7 keeps the last one it drew from while the next waits for
// its output's refresh), and a frame waits only where it holds all three.
// Depends on libwayland-client and the core's RGB565 widening.
#include "linux/wayland_frames.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "core/frame_conversion.h"
#include "log.h"
#include "xdg-shell-client-protocol.h"

namespace {
constexpr int kBufferCount = 3;

struct Buffer {
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    bool busy = false;  // the compositor has it
};
}  // namespace

static struct {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;  // the display on our queue
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    Buffer buffers[kBufferCount];
    void* memory = nullptr;
    size_t size = 0;
    int width = 0, height = 0, scale = 1;
    int last = -1;  // the buffer committed last
    bool failed = false;
} frames;

static void HandleGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (strcmp(interface, "wl_shm") == 0 && !frames.shm)
        frames.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
static void HandleGlobalRemove(void*, wl_registry*, uint32_t) {}
static const wl_registry_listener kRegistryListener = {HandleGlobal, HandleGlobalRemove};

static void HandleRelease(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}
static const wl_buffer_listener kBufferListener = {HandleRelease};

bool StartWaylandFrames(void* display, void* surface, int width, int height, int scale) {
    frames.display = static_cast<wl_display*>(display);
    frames.surface = static_cast<wl_surface*>(surface);
    frames.width = width;
    frames.height = height;
    frames.scale = scale > 1 ? scale : 1;
    frames.last = -1;
    frames.failed = false;
    frames.queue = wl_display_create_queue(frames.display);
    frames.wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(frames.display));
    if (!frames.queue || !frames.wrapper) {
        WriteLog("No Wayland event queue for the frames");
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(frames.wrapper), frames.queue);
    frames.registry = wl_display_get_registry(frames.wrapper);
    wl_registry_add_listener(frames.registry, &kRegistryListener, nullptr);
    if (wl_display_roundtrip_queue(frames.display, frames.queue) < 0 || !frames.shm) {
        WriteLog("No Wayland shared memory for the frames");
        return false;
    }
    const int bufferWidth = width * frames.scale, bufferHeight = height * frames.scale;
    const size_t one = static_cast<size_t>(bufferWidth) * bufferHeight * 4;
    const int fd = memfd_create("orukademu-frames", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(one * kBufferCount)) != 0) {
        WriteLog("No shared memory for the frames: %s", strerror(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    frames.memory = mmap(nullptr, one * kBufferCount, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (frames.memory == MAP_FAILED) {
        frames.memory = nullptr;
        WriteLog("No shared memory for the frames: %s", strerror(errno));
        close(fd);
        return false;
    }
    frames.size = one * kBufferCount;
    wl_shm_pool* pool = wl_shm_create_pool(frames.shm, fd, static_cast<int32_t>(frames.size));
    for (int i = 0; i < kBufferCount; ++i) {
        Buffer& buffer = frames.buffers[i];
        buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(one * i), bufferWidth, bufferHeight,
                                                  bufferWidth * 4, WL_SHM_FORMAT_XRGB8888);
        buffer.pixels = static_cast<char*>(frames.memory) + one * i;
        buffer.busy = false;
        wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
}

void EndWaylandFrames() {
    for (Buffer& buffer : frames.buffers) {
        if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
        buffer = Buffer();
    }
    if (frames.memory) munmap(frames.memory, frames.size);
    frames.memory = nullptr;
    if (frames.shm) wl_shm_destroy(frames.shm);
    frames.shm = nullptr;
    if (frames.registry) wl_registry_destroy(frames.registry);
    frames.registry = nullptr;
    if (frames.wrapper) wl_proxy_wrapper_destroy(frames.wrapper);
    frames.wrapper = nullptr;
    if (frames.queue) wl_event_queue_destroy(frames.queue);
    frames.queue = nullptr;
    frames.display = nullptr;
    frames.surface = nullptr;
}

static void Commit(int index) {
    wl_surface_set_buffer_scale(frames.surface, frames.scale);
    wl_surface_attach(frames.surface, frames.buffers[index].buffer, 0, 0);
    wl_surface_damage_buffer(frames.surface, 0, 0, frames.width * frames.scale, frames.height * frames.scale);
    wl_surface_commit(frames.surface);
    frames.buffers[index].busy = true;
    frames.last = index;
    wl_display_flush(frames.display);
}

void ShowWaylandFrame(const uint16_t* pixels) {
    if (!frames.memory || frames.failed) return;
    wl_display_dispatch_queue_pending(frames.display, frames.queue);
    int free = -1;
    for (;;) {
        for (int i = 0; i < kBufferCount && free < 0; ++i) {
            if (!frames.buffers[i].busy) free = i;
        }
        if (free >= 0) break;
        // All still with the compositor: wait for it to let one go.
        if (wl_display_dispatch_queue(frames.display, frames.queue) < 0) {
            frames.failed = true;
            WriteLog("The Wayland connection failed: %s", strerror(errno));
            return;
        }
    }
    ConvertFrameToXrgb8888(pixels, frames.width, frames.height, frames.buffers[free].pixels,
                           static_cast<size_t>(frames.width * frames.scale * 4), frames.scale);
    Commit(free);
}

void RepaintWaylandFrame() {
    if (!frames.memory || frames.failed || frames.last < 0) return;
    wl_surface_damage_buffer(frames.surface, 0, 0, frames.width * frames.scale, frames.height * frames.scale);
    wl_surface_commit(frames.surface);
    wl_display_flush(frames.display);
}

void FixWaylandWindowSize(void* toplevel, int width, int height) {
    auto* shell = static_cast<xdg_toplevel*>(toplevel);
    if (!shell) return;
    xdg_toplevel_set_min_size(shell, width, height);
    xdg_toplevel_set_max_size(shell, width, height);
}
