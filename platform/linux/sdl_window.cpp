// The window: SDL2's video started, the window made (at the desktop's scale) and placed, and the X11
// properties of our own (titles as every desktop reads them, no maximise button, the position meant for the
// client area), and a black background. A Wayland compositor that goes away while SDL starts or shows the
// window ends the game as a lost display, where SDL 2.26 would crash or wait for ever.
// Depends on SDL2's video, Xlib and the end on a lost display; knows nothing of frames, pictures or sound.
#include "linux/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "linux/desktop_scale.h"
#include "linux/display_lost.h"
#include "linux/libdecor_plugins.h"
#include "linux/wayland_frames.h"
#include "linux/wayland_session.h"
#include "linux/window_icon.h"
#include "log.h"

static struct {
    SDL_Window* window = nullptr;
    std::string caption;     // UTF-8
    int displayRefresh = 0;  // Hz as the desktop reports it; 0 when unknown
    int scale = 1;           // window pixels per game pixel, across and down
    bool wayland = false;    // the video driver is Wayland's
    int bufferScale = 1;     // natively on Wayland: buffer pixels per game pixel at start
    bool bufferScaleChosen = false;  // ... the player's choice, kept whatever the outputs' scale
    WaylandSession session;  // what the compositor offers, where WAYLAND_DISPLAY is set
    sigjmp_buf videoStartCrash;  // where a crash inside SDL's Wayland video start comes back to
} sdlWindow;

// SDL 2.26's Wayland video follows a null pointer inside SDL_Init where its connection is lost before the
// compositor's globals have come (its input seat among them). So SDL_Init runs under a SIGSEGV handler of ours
// there: a crash in it with the compositor gone is the display going away; any other crash ends the process as
// it would have.
static void ReturnFromVideoStart(int) {
    siglongjmp(sdlWindow.videoStartCrash, 1);
}

static bool StartSdlVideo(bool onWayland) {
    if (!onWayland) return SDL_Init(SDL_INIT_VIDEO) == 0;
    struct sigaction catcher = {}, previous = {};
    catcher.sa_handler = ReturnFromVideoStart;
    sigaction(SIGSEGV, &catcher, &previous);
    const bool crashed = sigsetjmp(sdlWindow.videoStartCrash, 1) != 0;
    const bool started = !crashed && SDL_Init(SDL_INIT_VIDEO) == 0;
    sigaction(SIGSEGV, &previous, nullptr);
    if (crashed) {
        if (!CanReachWaylandCompositor()) EndPlatformAtOnce(kWaylandConnectionLost);
        raise(SIGSEGV);
    }
    return started;
}

// The X11 display and window under the SDL window, when the video driver is X11.
static bool FindX11Window(Display** display, Window* window) {
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    if (!sdlWindow.window || !SDL_GetWindowWMInfo(sdlWindow.window, &system) || system.subsystem != SDL_SYSWM_X11)
        return false;
    *display = system.info.x11.display;
    *window = system.info.x11.window;
    return true;
}

// The Wayland display and surface under the SDL window, and its xdg toplevel, when the video driver is Wayland.
static bool FindWaylandWindow(SDL_SysWMinfo* system) {
    SDL_VERSION(&system->version);
    return sdlWindow.window && SDL_GetWindowWMInfo(sdlWindow.window, system) &&
           system->subsystem == SDL_SYSWM_WAYLAND;
}

// Sets the window's titles as every kind of desktop reads them: the UTF-8 names that current window managers
// and taskbars use, and the legacy WM_NAME and WM_ICON_NAME as compound text for older pagers and lists.
// Also takes away the maximise button and the resizing border from window managers that read Motif hints.
static void SetX11Properties(Display* display, Window xWindow) {
    // The atoms in one round trip.
    char* names[] = {const_cast<char*>("UTF8_STRING"), const_cast<char*>("_NET_WM_NAME"),
                     const_cast<char*>("_NET_WM_ICON_NAME"), const_cast<char*>("_MOTIF_WM_HINTS")};
    Atom atoms[4] = {};
    XInternAtoms(display, names, 4, False, atoms);
    const Atom utf8String = atoms[0];
    const unsigned char* title = reinterpret_cast<const unsigned char*>(sdlWindow.caption.c_str());
    const int length = static_cast<int>(sdlWindow.caption.size());
    for (Atom name : {atoms[1], atoms[2]}) {
        XChangeProperty(display, xWindow, name, utf8String, 8, PropModeReplace, title, length);
    }
    char* list[] = {const_cast<char*>(sdlWindow.caption.c_str())};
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
    const Atom motifHints = atoms[3];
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

// Whether a native window would have a title bar: the compositor's (xdg decorations), or SDL's through libdecor
// where libdecor has a plugin to draw it with. Where neither, the log says so.
static bool ShowsTitleBar(const WaylandSession& session) {
    if (session.serverDecorations) return true;
    std::string looked;
    if (FindLibdecorPlugin(&looked)) return true;
    WriteLog("No title bar natively: the Wayland compositor draws none (it offers no zxdg_decoration_manager_v1) "
             "and libdecor has no plugin to draw one with (%s); the window would have no caption and no close "
             "button",
             looked.c_str());
    return false;
}

bool StartWindow(int width, int height, bool windowed, const char* caption) {
    sdlWindow.caption = caption;
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        WriteLog("No display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return false;
    }
    // SDL's Wayland video is tried only where the compositor has what it needs; else X11 alone, where there is
    // an X server, or no start at all. Where both are there, the window goes native rather than through
    // XWayland, which SDL 2.26 would pick (see docs/linux.md: crisp on a scaled output, less CPU), unless the
    // native window would have no title bar (no one to draw it) and XWayland's would; SDL_VIDEODRIVER in the
    // environment still decides over both.
    bool nativeOverX = false, xOverNative = false, waylandAnswered = false;
    if (wayland && *wayland) {
        std::string why;
        waylandAnswered = CheckWaylandSession(&why, &sdlWindow.session);
        if (!waylandAnswered) {
            if (!display || !*display) {
                WriteLog("Wayland cannot start: %s", why.c_str());
                return false;
            }
            WriteLog("Wayland passed over: %s", why.c_str());
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        } else if (!ShowsTitleBar(sdlWindow.session) && display && *display && !getenv("SDL_VIDEODRIVER")) {
            WriteLog("Through XWayland instead, where the compositor draws the window's title bar");
            xOverNative = true;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        } else if (display && *display) {
            nativeOverX = true;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        }
    }
    SDL_SetHint(SDL_HINT_APP_NAME, "orukademu");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    bool started = StartSdlVideo(waylandAnswered);
    if (!started && nativeOverX) {
        WriteLog("Wayland's video could not start (%s); X11 instead", SDL_GetError());
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    if (!started && xOverNative) {
        WriteLog("XWayland could not start (%s); natively, with no title bar, instead", SDL_GetError());
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland", SDL_HINT_OVERRIDE);
        started = StartSdlVideo(true);
    }
    const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
    // The compositor answered a moment ago; where SDL has not reached it since (and went on to another driver
    // or none), it has gone.
    if (waylandAnswered && !(driver && strcmp(driver, "wayland") == 0) && !CanReachWaylandCompositor())
        EndPlatformAtOnce(kWaylandConnectionLost);
    if (!started) {
        WriteLog("The video could not start: %s", SDL_GetError());
        return false;
    }
    WriteLog("Video driver: %s", driver ? driver : "none");
    sdlWindow.wayland = driver && strcmp(driver, "wayland") == 0;
    // These drivers show nothing to anyone.
    if (!driver || strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0) {
        WriteLog("No window can be shown with this video driver");
        return false;
    }

    SDL_Rect screen = {0, 0, width, height};
    SDL_GetDisplayBounds(0, &screen);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        sdlWindow.displayRefresh = mode.refresh_rate;
        WriteLog("Desktop: %d x %d, %s, %d Hz", mode.w, mode.h, SDL_GetPixelFormatName(mode.format),
                 mode.refresh_rate);
    }
    // Where the desktop asks for a larger scale, a window that many times as large, as far as the screen's
    // work area (without panels and docks) holds it, or the screen where the work area has nothing on it. Full
    // screen keeps the game's own size.
    sdlWindow.scale = 1;
    if (windowed) {
        SDL_Rect room = screen;
        if (SDL_GetDisplayUsableBounds(0, &room) != 0) room = screen;
        // Under XWayland a compositor either scales X windows itself, showing them an X screen of its logical
        // size (sway, GNOME, weston), or lets X clients scale themselves on a screen of the output's own pixels
        // and says so through Xft.dpi (KDE's choice): the desktop's scale is read only then.
        char notRead[160] = "the desktop is not X11 and scales the window itself";
        const WaylandSession& session = sdlWindow.session;
        const bool x11 = strcmp(driver, "x11") == 0;
        const bool scaledByCompositor =
            x11 && session.scale > 1 && session.outputWidth > 0 && screen.w * session.scale <= session.outputWidth;
        if (scaledByCompositor) {
            snprintf(notRead, sizeof notRead,
                     "the Wayland compositor shows X windows at its output's scale %d itself: the X screen is %d "
                     "pixels across, the output %d",
                     session.scale, screen.w, session.outputWidth);
        }
        bool byPlayer = false;
        sdlWindow.scale = ChooseDesktopScale(width, height, {screen.x, screen.y, screen.w, screen.h},
                                             {room.x, room.y, room.w, room.h},
                                             x11 && !scaledByCompositor ? nullptr : notRead, &byPlayer);
        sdlWindow.bufferScaleChosen = sdlWindow.wayland && byPlayer;
    }
    sdlWindow.bufferScale = sdlWindow.session.scale;
    // Natively the window keeps the game's size in the compositor's logical pixels, where the pointer is read
    // too; the scale is its buffers', the outputs' unless the player chose one.
    if (sdlWindow.wayland && sdlWindow.bufferScaleChosen) {
        sdlWindow.bufferScale = sdlWindow.scale;
        WriteLog("Wayland buffer scale %d, the player's: each game pixel drawn as %d x %d pixels of the window's "
                 "buffer, whatever the outputs' scale",
                 sdlWindow.scale, sdlWindow.scale, sdlWindow.scale);
    } else if (sdlWindow.wayland && windowed) {
        WriteLog("Wayland output scale %d: each game pixel drawn as %d x %d pixels of the window's buffer",
                 sdlWindow.session.scale, sdlWindow.session.scale, sdlWindow.session.scale);
    }
    if (sdlWindow.wayland) sdlWindow.scale = 1;
    const int windowWidth = width * sdlWindow.scale, windowHeight = height * sdlWindow.scale;
    // The client area goes where the top-left corner of a window of its size centred on the primary screen
    // would lie.
    Uint32 flags = SDL_WINDOW_HIDDEN | (windowed ? 0 : SDL_WINDOW_FULLSCREEN);
    sdlWindow.window = SDL_CreateWindow(sdlWindow.caption.c_str(), screen.x + (screen.w - windowWidth) / 2,
                                        screen.y + (screen.h - windowHeight) / 2, windowWidth, windowHeight,
                                        flags);
    if (!sdlWindow.window) {
        if (HasLostWaylandCompositor()) EndPlatformAtOnce(kWaylandConnectionLost);
        WriteLog("The window could not be made: %s", SDL_GetError());
        return false;
    }
    return true;
}

void DecorateWindow() {
    SetWindowIcon(sdlWindow.window);
    Display* display;
    Window window;
    if (FindX11Window(&display, &window)) SetX11Properties(display, window);
}

// The pixel that is black: the screen's black pixel in its own visual; in another (SDL takes a DirectColor
// visual where there is one, with a colour map of its own) 0, as long as the window's colour map shows it black.
bool GiveWindowBlackBackground() {
    Display* display;
    Window xWindow;
    XWindowAttributes attributes;
    if (!FindX11Window(&display, &xWindow) || !XGetWindowAttributes(display, xWindow, &attributes)) return false;
    XColor black = {};
    black.pixel = XVisualIDFromVisual(attributes.visual) == XVisualIDFromVisual(DefaultVisualOfScreen(attributes.screen))
                      ? BlackPixelOfScreen(attributes.screen)
                      : 0;
    if (!XQueryColor(display, attributes.colormap, &black) || black.red != 0 || black.green != 0 || black.blue != 0)
        return false;
    XSetWindowBackground(display, xWindow, black.pixel);
    return true;
}

// Whether a window manager runs on the X server: it names itself on the root window.
static bool IsWindowManagerRunning(Display* display) {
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

bool TakeFocusWithoutWindowManager() {
    Display* display;
    Window window;
    if (!FindX11Window(&display, &window) || IsWindowManagerRunning(display)) return false;
    SDL_SetWindowInputFocus(sdlWindow.window);
    return true;
}

// SDL 2.26's SDL_ShowWindow on Wayland waits for the compositor's first configure event in a loop that never
// ends where the connection fails meanwhile (every read then failing at once). While it waits, a thread of
// ours looks at the connection every 10 ms and ends the game as a lost display where it has failed.
static void ShowWaylandWindowWatched(void* display) {
    std::mutex mutex;
    std::condition_variable shownChanged;
    bool shown = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!shown) {
            if (HasWaylandConnectionFailed(display)) EndPlatformAtOnce(kWaylandConnectionLost);
            shownChanged.wait_for(lock, std::chrono::milliseconds(10));
        }
    });
    SDL_ShowWindow(sdlWindow.window);
    {
        std::lock_guard<std::mutex> lock(mutex);
        shown = true;
    }
    shownChanged.notify_one();
    watch.join();
}

void RevealWindow() {
    if (!sdlWindow.window) return;
    if (void* display = GetWaylandDisplay()) {
        ShowWaylandWindowWatched(display);
    } else {
        SDL_ShowWindow(sdlWindow.window);
    }
    // SDL 2.26 gives a window that is not resizable a fixed size only through libdecor, which it uses where the
    // compositor draws no title bars; where it does (xdg decorations), the size is fixed here, before the first
    // buffer maps the window, so that a tiling compositor floats it.
    SDL_SysWMinfo system;
    if (sdlWindow.session.serverDecorations && FindWaylandWindow(&system)) {
        int width, height;
        SDL_GetWindowSize(sdlWindow.window, &width, &height);
        FixWaylandWindowSize(system.info.wl.xdg_toplevel, width, height);
    }
}

void EndWindow() {
    if (sdlWindow.window) SDL_DestroyWindow(sdlWindow.window);
    sdlWindow.window = nullptr;
    EndWaylandOutputs();
    sdlWindow.displayRefresh = 0;
    sdlWindow.scale = 1;
    sdlWindow.wayland = false;
    sdlWindow.bufferScale = 1;
    sdlWindow.bufferScaleChosen = false;
    sdlWindow.session = WaylandSession();
    SDL_Quit();
}

SDL_Window* GetWindow() {
    return sdlWindow.window;
}

void* GetX11Display() {
    Display* display;
    Window window;
    return FindX11Window(&display, &window) ? display : nullptr;
}

unsigned long GetX11Window() {
    Display* display;
    Window window;
    return FindX11Window(&display, &window) ? window : 0;
}

int GetDisplayRefresh() {
    return sdlWindow.displayRefresh;
}

int GetWindowScale() {
    return sdlWindow.scale;
}

void* GetWaylandDisplay() {
    SDL_SysWMinfo system;
    return FindWaylandWindow(&system) ? system.info.wl.display : nullptr;
}

void* GetWaylandSurface() {
    SDL_SysWMinfo system;
    return FindWaylandWindow(&system) ? system.info.wl.surface : nullptr;
}

bool HasLostWaylandCompositor() {
    return sdlWindow.wayland && (HasWaylandConnectionFailed(GetWaylandDisplay()) || !CanReachWaylandCompositor());
}

int GetWaylandBufferScale() {
    return sdlWindow.bufferScale;
}

bool IsWaylandScaleChosen() {
    return sdlWindow.bufferScaleChosen;
}
