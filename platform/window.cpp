// The window on SDL2 (with a few X11 properties of our own), the two 16-bit drawing buffers, presenting and
// pacing frames, window events, and the start and end of the whole platform.
#include "window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoding.h"
#include "internal/draw_buffer.h"
#include "internal/parts.h"
#include "internal/single_copy.h"
#include "log.h"

namespace {
constexpr long kNanosecondsPerSecond = 1000000000L;

// How frames are held to the display's pace.
enum Pacing {
    PacingVsync,  // the renderer waits for the vertical blank
    PacingTimer,  // we sleep until the next refresh is due
};
}  // namespace

static struct {
    // Recorded before start.
    int width = 640;
    int height = 480;
    int colorDepth = 16;
    int refreshRate = 60;
    bool windowed = true;
    std::string caption;  // UTF-8

    // Running.
    bool started = false;
    bool closed = false;
    bool focused = true;  // until the window manager says otherwise
    bool minimized = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint16_t> backPixels;
    std::vector<uint16_t> frontPixels;
    DrawTarget target = DrawTargetFront;
    bool frontChanged = false;

    // Pacing.
    Pacing pacing = PacingTimer;
    long framePeriod = kNanosecondsPerSecond / 60;
    timespec nextFrame = {};
    timespec lastPresent = {};
    int quickPresents = 0;  // presents in a row that came back well inside one refresh
} window;

static long NanosecondsBetween(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * kNanosecondsPerSecond + (to.tv_nsec - from.tv_nsec);
}

static void AddNanoseconds(timespec* time, long nanoseconds) {
    time->tv_nsec += nanoseconds;
    while (time->tv_nsec >= kNanosecondsPerSecond) {
        time->tv_nsec -= kNanosecondsPerSecond;
        ++time->tv_sec;
    }
}

int SetScreenMode(int width, int height, int colorDepth, int refreshRate) {
    if (window.started || width <= 0 || height <= 0 || width > 8192 || height > 8192) return -1;
    window.width = width;
    window.height = height;
    window.colorDepth = colorDepth;
    window.refreshRate = refreshRate;
    return 0;
}

int ChangeWindowMode(bool windowed) {
    if (window.started) return -1;
    window.windowed = windowed;
    return 0;
}

int SetWindowCaption(const char* caption) {
    if (window.started || !caption) return -1;
    char utf8[1024];
    if (ConvertShiftJisToUtf8(caption, utf8, sizeof utf8) < 0) return -1;
    window.caption = utf8;
    return 0;
}

DrawBuffer GetDrawBuffer() {
    if (!window.started) return DrawBuffer{nullptr, 0, 0, 0};
    std::vector<uint16_t>& pixels = window.target == DrawTargetBack ? window.backPixels : window.frontPixels;
    if (window.target == DrawTargetFront) window.frontChanged = true;
    return DrawBuffer{pixels.data(), window.width, window.height, window.width};
}

int MakeColor(int red, int green, int blue) {
    return PackRgb565(red, green, blue);
}

// Sets the window's titles as every kind of desktop reads them: the UTF-8 names that current window managers
// and taskbars use, and the legacy WM_NAME and WM_ICON_NAME as compound text for older pagers and lists.
// Also takes away the maximise button and the resizing border from window managers that read Motif hints.
static void SetX11Properties(Display* display, Window xWindow) {
    Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    const unsigned char* title = reinterpret_cast<const unsigned char*>(window.caption.c_str());
    const int length = static_cast<int>(window.caption.size());
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        XChangeProperty(display, xWindow, XInternAtom(display, name, False), utf8String, 8, PropModeReplace, title,
                        length);
    }
    char* list[] = {const_cast<char*>(window.caption.c_str())};
    XTextProperty legacy;
    if (Xutf8TextListToTextProperty(display, list, 1, XCompoundTextStyle, &legacy) >= Success) {
        XSetWMName(display, xWindow, &legacy);
        XSetWMIconName(display, xWindow, &legacy);
        XFree(legacy.value);
    }

    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } motif = {1 | 2, 4 | 8 | 32, 2 | 8 | 16 | 32, 0, 0};  // move, minimise, close; border, title, menu, minimise
    Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, xWindow, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&motif), 5);

    // The position asked for is the client area's, not the frame's: the window manager puts its title bar and
    // border around it.
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (hints) {
        XGetWMNormalHints(display, xWindow, hints, &supplied);
        hints->flags |= PWinGravity;
        hints->win_gravity = StaticGravity;
        XSetWMNormalHints(display, xWindow, hints);
        XFree(hints);
    }
    XFlush(display);
}

// Whether the renderer draws with real graphics hardware; GL that runs in software cannot wait for the
// vertical blank, so frames are then paced by a timer.
static bool IsHardwareRenderer(const SDL_RendererInfo& info) {
    if (info.flags & SDL_RENDERER_SOFTWARE) return false;
    if (strncmp(info.name, "opengl", 6) != 0) return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    using GetStringFunction = const unsigned char* (*)(unsigned int);
    auto glGetString = reinterpret_cast<GetStringFunction>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = glGetString ? glGetString(0x1F01) : nullptr;  // GL_RENDERER
    const char* renderer = name ? reinterpret_cast<const char*>(name) : "unknown";
    WriteLog("GL renderer: %s", renderer);
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (strstr(renderer, software)) return false;
    }
    return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

static bool CreateRenderer() {
    window.renderer = SDL_CreateRenderer(window.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!window.renderer) {
        WriteLog("No accelerated renderer (%s); drawing in software", SDL_GetError());
        window.renderer = SDL_CreateRenderer(window.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!window.renderer) {
        WriteLog("No renderer: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(window.renderer, &info);
    window.pacing = IsHardwareRenderer(info) ? PacingVsync : PacingTimer;
    WriteLog("Renderer: %s%s; frames paced by %s", info.name,
             (info.flags & SDL_RENDERER_PRESENTVSYNC) ? " with vsync" : "",
             window.pacing == PacingVsync ? "the vertical blank" : "a timer");
    window.texture = SDL_CreateTexture(window.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                       window.width, window.height);
    if (!window.texture) {
        WriteLog("No texture for the frame: %s", SDL_GetError());
        return false;
    }
    return true;
}

// Shows the given buffer in the window now.
static void ShowPixels(const std::vector<uint16_t>& pixels) {
    SDL_UpdateTexture(window.texture, nullptr, pixels.data(), window.width * 2);
    SDL_RenderCopy(window.renderer, window.texture, nullptr, nullptr);
    SDL_RenderPresent(window.renderer);
}

static void EndVideo() {
    DetachMouse();
    if (window.texture) SDL_DestroyTexture(window.texture);
    if (window.renderer) SDL_DestroyRenderer(window.renderer);
    if (window.window) SDL_DestroyWindow(window.window);
    window.texture = nullptr;
    window.renderer = nullptr;
    window.window = nullptr;
    SDL_Quit();
}

// Everything StartPlatform sets up once the single-copy lock and the log are in place.
static bool StartVideo() {
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        WriteLog("No display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return false;
    }
    SDL_SetHint(SDL_HINT_APP_NAME, "orukademu");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        WriteLog("The video could not start: %s", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    WriteLog("Video driver: %s", driver ? driver : "none");
    // These drivers show nothing to anyone.
    if (!driver || strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0) {
        WriteLog("No window can be shown with this video driver");
        return false;
    }

    // The client area goes where the top-left corner of a window of its size centred on the primary screen
    // would lie.
    SDL_Rect screen = {0, 0, window.width, window.height};
    SDL_GetDisplayBounds(0, &screen);
    SDL_DisplayMode mode;
    int refresh = 0;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        refresh = mode.refresh_rate;
        WriteLog("Desktop: %d x %d, %s, %d Hz", mode.w, mode.h, SDL_GetPixelFormatName(mode.format),
                 mode.refresh_rate);
    }
    window.framePeriod = kNanosecondsPerSecond / (refresh > 0 ? refresh : 60);
    Uint32 flags = SDL_WINDOW_HIDDEN | (window.windowed ? 0 : SDL_WINDOW_FULLSCREEN);
    window.window = SDL_CreateWindow(window.caption.c_str(), screen.x + (screen.w - window.width) / 2,
                                     screen.y + (screen.h - window.height) / 2, window.width, window.height, flags);
    if (!window.window) {
        WriteLog("The window could not be made: %s", SDL_GetError());
        return false;
    }
    if (!CreateRenderer()) return false;
    // Asked only now: a GL renderer may have made the window anew.
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    bool isX11 = SDL_GetWindowWMInfo(window.window, &system) && system.subsystem == SDL_SYSWM_X11;
    if (isX11) SetX11Properties(system.info.x11.display, system.info.x11.window);

    window.backPixels.assign(static_cast<size_t>(window.width) * window.height, 0);
    window.frontPixels.assign(static_cast<size_t>(window.width) * window.height, 0);
    AttachMouse(isX11 ? system.info.x11.display : nullptr, isX11 ? system.info.x11.window : 0);
    return true;
}

int StartPlatform() {
    if (window.started) return -1;
    // Checked before anything else, so that a second copy touches nothing of the first, its log included.
    std::string identity = window.caption;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = getenv(name);
        identity += std::string("\n") + (value ? value : "");
    }
    int claim = ClaimSingleCopy(identity.c_str());
    if (claim < 0) return -1;

    OpenLog("Log.txt");
    WriteLog("Starting \"%s\": %d x %d, %d bits, %s", window.caption.c_str(), window.width, window.height,
             window.colorDepth, window.windowed ? "windowed" : "full screen");
    BeginLogGroup();
    if (claim > 0) WriteLog("No private folder for the single-copy lock; another copy could start too");
    if (!StartVideo()) {
        EndVideo();
        EndLogGroup();
        WriteLog("Start failed");
        CloseLog();
        ReleaseSingleCopy();
        return -1;
    }
    window.started = true;
    window.closed = false;
    window.target = DrawTargetFront;
    StartSoundDevice();
    StartText();
    EndLogGroup();

    // The window appears black.
    ShowPixels(window.frontPixels);
    SDL_ShowWindow(window.window);
    clock_gettime(CLOCK_MONOTONIC, &window.nextFrame);
    window.lastPresent = window.nextFrame;
    WriteLog("Started");
    return 0;
}

int EndPlatform() {
    if (!window.started) return -1;
    WriteLog("Ending");
    BeginLogGroup();
    EndText();
    EndSoundDevice();
    DeleteAllImages();
    EndVideo();
    window.backPixels.clear();
    window.frontPixels.clear();
    window.started = false;
    EndLogGroup();
    WriteLog("Ended");
    CloseLog();
    ReleaseSingleCopy();
    return 0;
}

static void MarkClosed(const char* how) {
    if (window.closed) return;
    window.closed = true;
    WriteLog("Closed by %s", how);
}

static void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        MarkClosed("a quit request (or SIGINT, SIGTERM)");
        break;
    case SDL_KEYDOWN:
        // Alt+F4 closes the window even where no window manager does it for us.
        if (event.key.keysym.sym == SDLK_F4 && (event.key.keysym.mod & KMOD_ALT)) MarkClosed("Alt+F4");
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            MarkClosed("the window's close request");
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            window.focused = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            window.focused = false;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            window.minimized = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            window.minimized = false;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // Uncovered while the scene stands still: show the last frame again.
            SDL_RenderCopy(window.renderer, window.texture, nullptr, nullptr);
            SDL_RenderPresent(window.renderer);
            break;
        }
        break;
    }
}

int ProcessMessage() {
    if (!window.started || window.closed) return -1;
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    if (window.frontChanged) {
        window.frontChanged = false;
        ShowPixels(window.frontPixels);
    }
    // Inactive or minimised: wait for events, without spinning, until the window is active again or closed.
    while (!window.closed && (!window.focused || window.minimized)) {
        if (SDL_WaitEvent(&event)) HandleEvent(event);
    }
    return window.closed ? -1 : 0;
}

int SelectDrawTarget(DrawTarget target) {
    if (!window.started || (target != DrawTargetFront && target != DrawTargetBack)) return -1;
    window.target = target;
    return 0;
}

int ClearDrawTarget() {
    DrawBuffer buffer = GetDrawBuffer();
    if (!buffer.pixels) return -1;
    memset(buffer.pixels, 0, static_cast<size_t>(buffer.pitch) * buffer.height * sizeof(uint16_t));
    return 0;
}

// Sleeps until the next refresh is due; a frame that is late starts the count afresh rather than hurrying.
static void WaitForNextFrame() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (NanosecondsBetween(now, window.nextFrame) > 0) {
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &window.nextFrame, nullptr) != 0) {
        }
        now = window.nextFrame;
    } else if (NanosecondsBetween(window.nextFrame, now) > window.framePeriod) {
        window.nextFrame = now;
    }
    AddNanoseconds(&window.nextFrame, window.framePeriod);
}

// With vsync, a present that keeps coming back well inside one refresh shows the driver is not waiting;
// the timer then takes over.
static void CheckVsyncHonoured() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    bool quick = NanosecondsBetween(window.lastPresent, now) < window.framePeriod / 2;
    window.lastPresent = now;
    window.quickPresents = quick ? window.quickPresents + 1 : 0;
    if (window.quickPresents >= 8) {
        WriteLog("The renderer does not wait for the vertical blank; frames paced by a timer from now on");
        window.pacing = PacingTimer;
        window.nextFrame = now;
        AddNanoseconds(&window.nextFrame, window.framePeriod);
    }
}

int PresentFrame() {
    if (!window.started) return -1;
    if (window.pacing == PacingTimer) WaitForNextFrame();
    ShowPixels(window.backPixels);
    if (window.pacing == PacingVsync) CheckVsyncHonoured();
    return 0;
}
