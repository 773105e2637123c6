// The window on SDL2 (with a few X11 properties of our own), the two 16-bit drawing buffers, showing frames,
// window events, and the start and end of the whole platform.
#include "window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoding.h"
#include "internal/draw_buffer.h"
#include "internal/frame_pacing.h"
#include "internal/parts.h"
#include "internal/single_copy.h"
#include "internal/standard_streams.h"
#include "internal/x11_errors.h"
#include "log.h"

namespace {
// How a frame gets from the back buffer onto the window.
enum PresentPath {
    PresentByRenderer,  // uploaded to a streaming texture of a GPU renderer that waits for the vertical blank
    PresentBySurface,   // converted into the window's own surface (X11 shared memory), paced by a timer
};
}  // namespace

static struct {
    // Recorded before start.
    int width = 640;
    int height = 480;
    int colorDepth = 16;
    int refreshRate = 60;  // a full-screen mode's; a window keeps the desktop's
    bool windowed = true;
    std::string caption;  // UTF-8

    // Running.
    bool started = false;
    bool closed = false;
    bool focused = true;  // until the window manager says otherwise
    bool minimized = false;
    SDL_Window* window = nullptr;
    std::vector<uint16_t> backPixels;
    std::vector<uint16_t> frontPixels;
    DrawTarget target = DrawTargetFront;
    bool frontChanged = false;
    bool firstFrameShown = false;

    // Showing frames.
    PresentPath path = PresentBySurface;
    int displayRefresh = 0;  // Hz as the desktop reports it; 0 when unknown
    SDL_Renderer* renderer = nullptr;  // the renderer path
    SDL_Texture* texture = nullptr;
    SDL_Surface* backSurface = nullptr;  // the surface path: the buffers as SDL sees them
    SDL_Surface* frontSurface = nullptr;
} window;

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

// Whether GL could run on graphics hardware here: the X server offers direct rendering and a GPU device is
// open to us. Without them (Xvfb, most virtual machines and remote desktops) Mesa would draw in software.
static bool MayHaveHardwareGl(Display* display) {
    int opcode, event, error;
    if (!XQueryExtension(display, "DRI3", &opcode, &event, &error) &&
        !XQueryExtension(display, "DRI2", &opcode, &event, &error) &&
        !XQueryExtension(display, "NV-GLX", &opcode, &event, &error))
        return false;
    for (const char* device : {"/dev/dri/renderD128", "/dev/dri/renderD129", "/dev/dri/card0", "/dev/nvidia0"}) {
        if (access(device, R_OK | W_OK) == 0) return true;
    }
    return false;
}

// Whether the renderer draws with real graphics hardware and waits for the vertical blank.
static bool IsHardwareRenderer(const SDL_RendererInfo& info) {
    if ((info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_PRESENTVSYNC)) return false;
    if (strncmp(info.name, "opengl", 6) != 0) return true;
    using GetStringFunction = const unsigned char* (*)(unsigned int);
    auto glGetString = reinterpret_cast<GetStringFunction>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = glGetString ? glGetString(0x1F01) : nullptr;  // GL_RENDERER
    const char* renderer = name ? reinterpret_cast<const char*>(name) : "unknown";
    WriteLog("GL renderer: %s", renderer);
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (strstr(renderer, software)) return false;
    }
    return true;
}

static void EndRendererPath() {
    if (window.texture) SDL_DestroyTexture(window.texture);
    if (window.renderer) SDL_DestroyRenderer(window.renderer);
    window.texture = nullptr;
    window.renderer = nullptr;
}

// The renderer path: true once a renderer with a streaming texture for the frame is ready. With required
// false, only a GPU renderer that waits for the vertical blank is kept.
static bool StartRendererPath(bool required) {
    window.renderer = SDL_CreateRenderer(window.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!window.renderer) {
        WriteLog("No accelerated renderer: %s", SDL_GetError());
        if (!required) return false;
        window.renderer = SDL_CreateRenderer(window.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!window.renderer) {
        WriteLog("No renderer: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(window.renderer, &info);
    const bool hardware = IsHardwareRenderer(info);
    if (!hardware && !required) {
        WriteLog("Renderer %s runs in software", info.name);
        EndRendererPath();
        return false;
    }
    window.texture = SDL_CreateTexture(window.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                       window.width, window.height);
    if (!window.texture) {
        WriteLog("No texture for the frame: %s", SDL_GetError());
        EndRendererPath();
        return false;
    }
    window.path = PresentByRenderer;
    StartFramePacing(hardware ? PaceByVsync : PaceByTimer, window.displayRefresh);
    WriteLog("Frames shown through renderer %s, paced by %s", info.name,
             hardware ? "the vertical blank" : "a timer");
    return true;
}

static void EndSurfacePath() {
    if (window.backSurface) SDL_FreeSurface(window.backSurface);
    if (window.frontSurface) SDL_FreeSurface(window.frontSurface);
    window.backSurface = nullptr;
    window.frontSurface = nullptr;
}

// The surface path: the window's own surface, which SDL keeps in X11 shared memory, with the two buffers
// wrapped as RGB565 surfaces to convert from.
static bool StartSurfacePath() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window.window);
    window.backSurface = SDL_CreateRGBSurfaceWithFormatFrom(window.backPixels.data(), window.width, window.height,
                                                            16, window.width * 2, SDL_PIXELFORMAT_RGB565);
    window.frontSurface = SDL_CreateRGBSurfaceWithFormatFrom(window.frontPixels.data(), window.width,
                                                             window.height, 16, window.width * 2,
                                                             SDL_PIXELFORMAT_RGB565);
    if (!surface || !window.backSurface || !window.frontSurface) {
        WriteLog("No window surface: %s", SDL_GetError());
        EndSurfacePath();
        return false;
    }
    window.path = PresentBySurface;
    StartFramePacing(PaceByTimer, window.displayRefresh);
    WriteLog("Frames shown through the window surface (%s), paced by a timer at %d Hz",
             SDL_GetPixelFormatName(surface->format->format), window.displayRefresh > 0 ? window.displayRefresh : 60);
    return true;
}

// Picks how frames are shown: a GPU renderer where there is real graphics hardware, else the window surface.
// ORUKADEMU_PRESENT=renderer or =surface forces one; it is meant for tests.
static bool StartPresenting(Display* x11Display) {
    const char* forced = getenv("ORUKADEMU_PRESENT");
    if (forced && strcmp(forced, "renderer") == 0) {
        WriteLog("Presenting through a renderer, as ORUKADEMU_PRESENT asks");
        return StartRendererPath(true);
    }
    if (forced && strcmp(forced, "surface") == 0) {
        WriteLog("Presenting through the window surface, as ORUKADEMU_PRESENT asks");
        return StartSurfacePath();
    }
    if (x11Display && !MayHaveHardwareGl(x11Display)) {
        WriteLog("The X server offers no direct rendering on a GPU here; GL would run in software");
    } else if (StartRendererPath(false)) {
        return true;
    }
    return StartSurfacePath() || StartRendererPath(true);
}

// Shows one of the two buffers in the window now.
static void ShowBuffer(DrawTarget which) {
    if (window.path == PresentBySurface) {
        // Asked every time: SDL makes the surface anew should the window's size ever change.
        SDL_Surface* surface = SDL_GetWindowSurface(window.window);
        if (surface) SDL_BlitSurface(which == DrawTargetBack ? window.backSurface : window.frontSurface, nullptr,
                                     surface, nullptr);
        SDL_UpdateWindowSurface(window.window);
    } else {
        const std::vector<uint16_t>& pixels = which == DrawTargetBack ? window.backPixels : window.frontPixels;
        SDL_UpdateTexture(window.texture, nullptr, pixels.data(), window.width * 2);
        SDL_RenderCopy(window.renderer, window.texture, nullptr, nullptr);
        SDL_RenderPresent(window.renderer);
    }
}

// Shows the last frame again, as it was, when the window has been uncovered while the scene stands still.
static void ShowLastFrameAgain() {
    if (window.path == PresentBySurface) {
        SDL_UpdateWindowSurface(window.window);
    } else {
        SDL_RenderCopy(window.renderer, window.texture, nullptr, nullptr);
        SDL_RenderPresent(window.renderer);
    }
}

static void EndVideo() {
    DetachMouse();
    EndRendererPath();
    EndSurfacePath();
    if (window.window) SDL_DestroyWindow(window.window);
    window.window = nullptr;
    EndX11ErrorHandling();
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
    if (driver && strcmp(driver, "x11") == 0) StartX11ErrorHandling();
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
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        window.displayRefresh = mode.refresh_rate;
        WriteLog("Desktop: %d x %d, %s, %d Hz", mode.w, mode.h, SDL_GetPixelFormatName(mode.format),
                 mode.refresh_rate);
    }
    Uint32 flags = SDL_WINDOW_HIDDEN | (window.windowed ? 0 : SDL_WINDOW_FULLSCREEN);
    window.window = SDL_CreateWindow(window.caption.c_str(), screen.x + (screen.w - window.width) / 2,
                                     screen.y + (screen.h - window.height) / 2, window.width, window.height, flags);
    if (!window.window) {
        WriteLog("The window could not be made: %s", SDL_GetError());
        return false;
    }
    window.backPixels.assign(static_cast<size_t>(window.width) * window.height, 0);
    window.frontPixels.assign(static_cast<size_t>(window.width) * window.height, 0);
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    bool isX11 = SDL_GetWindowWMInfo(window.window, &system) && system.subsystem == SDL_SYSWM_X11;
    if (!StartPresenting(isX11 ? system.info.x11.display : nullptr)) return false;
    // Asked again: a GL renderer may have made the window anew.
    isX11 = SDL_GetWindowWMInfo(window.window, &system) && system.subsystem == SDL_SYSWM_X11;
    if (isX11) SetX11Properties(system.info.x11.display, system.info.x11.window);
    AttachMouse(isX11 ? system.info.x11.display : nullptr, isX11 ? system.info.x11.window : 0);
    return true;
}

int StartPlatform() {
    if (window.started) return -1;
    OpenStandardStreams();
    // Checked before anything else, so that a second copy touches nothing of the first, its log included.
    const std::string identity =
        window.caption + "\n" + NameDisplayServer(getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"));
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
    window.focused = true;
    window.minimized = false;
    window.target = DrawTargetFront;
    StartSoundDevice();
    EndLogGroup();

    // The window appears black.
    SDL_ShowWindow(window.window);
    ShowBuffer(DrawTargetFront);
    window.firstFrameShown = false;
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

// Whether a window manager runs on the window's X server: it names itself on the root window. Without one,
// nobody gives the window the focus back once another client has taken it.
static bool IsWindowManagerRunning() {
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    if (!SDL_GetWindowWMInfo(window.window, &system) || system.subsystem != SDL_SYSWM_X11) return true;
    Display* display = system.info.x11.display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* value = nullptr;
    const bool named = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &value) == Success &&
                       count == 1;
    if (value) XFree(value);
    return named;
}

static void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        MarkClosed("a quit request (or SIGINT, SIGTERM)");
        break;
    case SDL_AUDIODEVICEREMOVED:
        // The sound server ended or the device was unplugged: the sounds fall silent, the game goes on.
        if (!event.adevice.iscapture) WriteLog("The sound device went away; the game goes on without sound");
        break;
    case SDL_MOUSEBUTTONDOWN:
        // A click in the window while it stands still without the focus: where no window manager gives the
        // focus on a click, take it, so that the player is never stuck.
        if (!window.focused && !window.minimized && !IsWindowManagerRunning()) {
            SDL_SetWindowInputFocus(window.window);
            WriteLog("Focus taken back on a click (no window manager runs)");
        }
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
            ShowLastFrameAgain();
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
        ShowBuffer(DrawTargetFront);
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

int PresentFrame() {
    if (!window.started) return -1;
    WaitUntilFrameDue();
    ShowBuffer(DrawTargetBack);
    NoteFrameShown();
    if (!window.firstFrameShown) {
        window.firstFrameShown = true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        WriteLog("First frame shown (monotonic clock %ld.%06ld s)", static_cast<long>(now.tv_sec),
                 now.tv_nsec / 1000);
        // The font is looked for only now, on a thread of its own, so that nothing competes with the start;
        // the first text comes hundreds of frames later.
        StartText();
    }
    return 0;
}
