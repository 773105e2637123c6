// Frames from the core's back buffer onto the window: a frame the screen has already costs one compare; any
// other is converted into the window's own surface (X11 shared memory) by the core's RGB565 widening, only
// the rows that differ from the frame on screen converted and put, or uploaded to a streaming texture of a
// GPU renderer, and paced by the vertical blank or a sleeping timer. At a
// window scale of N either way shows each game pixel as an N x N block, nearest neighbour.
// Depends on SDL2's video (renderer, window surface), Xlib for the GL probe, and the core's buffers.
#include "linux/present.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/draw_buffers.h"
#include "core/frame_conversion.h"
#include "core/frame_presenting.h"
#include "linux/frame_timer.h"
#include "linux/sdl_window.h"
#include "linux/wayland_frames.h"
#include "log.h"

namespace {
// How a frame gets from the back buffer onto the window.
enum PresentPath {
    PresentByRenderer,  // uploaded to a streaming texture of a GPU renderer that waits for the vertical blank
    PresentBySurface,   // converted into the window's own surface (X11 shared memory), paced by a timer
    PresentByWaylandBuffers,  // converted into shared-memory buffers of our own on the Wayland surface
};
}  // namespace

static struct {
    bool started = false;
    PresentPath path = PresentBySurface;
    int width = 0;   // the drawing buffers' size
    int height = 0;
    int scale = 1;   // the window's: width * scale by height * scale window pixels show a frame
    SDL_Renderer* renderer = nullptr;  // the renderer path
    SDL_Texture* texture = nullptr;
    SDL_Surface* backSurface = nullptr;  // the surface path: the buffers as SDL sees them, for formats of
    SDL_Surface* frontSurface = nullptr;  // the window that the core does not convert to
    // The window surface the core last converted a whole frame into and has kept up to date since (its
    // pixels and size too, should SDL ever make another in its place): its rows hold the frame on screen, so
    // that only the rows that change need converting and putting.
    SDL_Surface* surfaceKept = nullptr;
    void* surfaceKeptPixels = nullptr;
    int surfaceKeptWidth = 0;
    int surfaceKeptHeight = 0;
    // Nothing has been put into the window since presenting started: on the surface path it shows its
    // background, black where the window was given a black one.
    bool nothingPut = true;
    bool blackBackground = false;
} present;

// Whether GL could run on graphics hardware here: the X server offers direct rendering and a GPU device is
// open to us. Without them (Xvfb, most virtual machines and remote desktops) Mesa would draw in software.
static bool MayHaveHardwareGl(Display* display) {
    // The server's extensions in one round trip.
    int count = 0;
    char** extensions = XListExtensions(display, &count);
    bool direct = false;
    for (int i = 0; i < count && !direct; ++i) {
        for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) direct = direct || strcmp(extensions[i], name) == 0;
    }
    if (extensions) XFreeExtensionList(extensions);
    if (!direct) return false;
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
    if (present.texture) SDL_DestroyTexture(present.texture);
    if (present.renderer) SDL_DestroyRenderer(present.renderer);
    present.texture = nullptr;
    present.renderer = nullptr;
}

// The renderer path: true once a renderer with a streaming texture for the frame is ready. With required
// false, only a GPU renderer that waits for the vertical blank is kept.
static bool StartRendererPath(bool required) {
    present.renderer = SDL_CreateRenderer(GetWindow(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!present.renderer) {
        WriteLog("No accelerated renderer: %s", SDL_GetError());
        if (!required) return false;
        present.renderer = SDL_CreateRenderer(GetWindow(), -1, SDL_RENDERER_SOFTWARE);
    }
    if (!present.renderer) {
        WriteLog("No renderer: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(present.renderer, &info);
    const bool hardware = IsHardwareRenderer(info);
    if (!hardware && !required) {
        WriteLog("Renderer %s runs in software", info.name);
        EndRendererPath();
        return false;
    }
    present.texture = SDL_CreateTexture(present.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                        present.width, present.height);
    if (!present.texture) {
        WriteLog("No texture for the frame: %s", SDL_GetError());
        EndRendererPath();
        return false;
    }
    // Stretched to the window's scale, its pixels stay hard-edged blocks.
    SDL_SetTextureScaleMode(present.texture, SDL_ScaleModeNearest);
    present.path = PresentByRenderer;
    StartFramePacing(hardware ? PaceByVsync : PaceByTimer, GetDisplayRefresh());
    WriteLog("Frames shown through renderer %s, paced by %s", info.name,
             hardware ? "the vertical blank" : "a timer");
    return true;
}

static void EndSurfacePath() {
    present.surfaceKept = nullptr;
    if (present.backSurface) SDL_FreeSurface(present.backSurface);
    if (present.frontSurface) SDL_FreeSurface(present.frontSurface);
    present.backSurface = nullptr;
    present.frontSurface = nullptr;
}

// Whether the core converts into this surface format itself.
static bool IsWidenedByCore(Uint32 format) {
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// The surface path: the window's own surface, which SDL keeps in X11 shared memory, with the two buffers
// wrapped as RGB565 surfaces for SDL to convert from where the window's format is not one the core widens to.
static bool StartSurfacePath() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(GetWindow());
    present.backSurface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint16_t*>(GetBackPixels()), present.width,
                                                             present.height, 16, present.width * 2,
                                                             SDL_PIXELFORMAT_RGB565);
    present.frontSurface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint16_t*>(GetFrontPixels()),
                                                              present.width, present.height, 16, present.width * 2,
                                                              SDL_PIXELFORMAT_RGB565);
    if (!surface || !present.backSurface || !present.frontSurface) {
        WriteLog("No window surface: %s", SDL_GetError());
        EndSurfacePath();
        return false;
    }
    present.path = PresentBySurface;
    StartFramePacing(PaceByTimer, GetDisplayRefresh());
    const int refresh = GetDisplayRefresh();
    WriteLog("Frames shown through the window surface (%s, %s), paced by a timer at %d Hz",
             SDL_GetPixelFormatName(surface->format->format),
             IsWidenedByCore(surface->format->format) ? "converted by our own loop" : "converted by SDL",
             refresh > 0 ? refresh : 60);
    return true;
}

// The start fails here: what kind of desktop neither way could draw on. One whose pixels index a colour map (8-bit
// PseudoColor, say) has no format SDL's window surface writes, and no renderer finds a visual there.
static void LogNoWayToShowFrames(Display* display) {
    if (!display) {
        WriteLog("Frames can be shown neither through the window surface nor through a renderer");
        return;
    }
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    static const struct {
        int visualClass;
        const char* name;
        bool colourMap;
    } kKinds[] = {{StaticGray, "StaticGray", true},   {GrayScale, "GrayScale", true},
                  {StaticColor, "StaticColor", true}, {PseudoColor, "PseudoColor", true},
                  {TrueColor, "TrueColor", false},    {DirectColor, "DirectColor", false}};
    const char* kind = "of an unknown kind";
    bool colourMap = false;
    for (const auto& known : kKinds) {
        if (known.visualClass != visual->c_class) continue;
        kind = known.name;
        colourMap = known.colourMap;
    }
    WriteLog("Frames can be shown neither through the window surface nor through a renderer on this desktop: "
             "it is %d-bit %s%s",
             DefaultDepth(display, screen), kind,
             colourMap ? ", its pixels indices into a colour map rather than colours" : "");
}

bool StartPresenting() {
    GetDrawBufferSize(&present.width, &present.height);
    present.scale = GetWindowScale();
    ForgetFramesShown();
    present.nothingPut = true;
    // ORUKADEMU_PRESENT=renderer or =surface forces one way; it is meant for tests.
    const char* forced = getenv("ORUKADEMU_PRESENT");
    Display* display = static_cast<Display*>(GetX11Display());
    if (forced && strcmp(forced, "renderer") == 0) {
        WriteLog("Presenting through a renderer, as ORUKADEMU_PRESENT asks");
        present.started = StartRendererPath(true);
    } else if (GetWaylandSurface()) {
        // SDL 2.26 has no window surface on Wayland, and GL would run in software: buffers of our own.
        present.started = StartWaylandFrames(GetWaylandDisplay(), GetWaylandSurface(), present.width,
                                             present.height, GetWaylandBufferScale(), !IsWaylandScaleChosen());
        if (present.started) {
            present.path = PresentByWaylandBuffers;
            StartFramePacing(PaceByTimer, GetDisplayRefresh());
            const int refresh = GetDisplayRefresh();
            WriteLog("Frames shown through Wayland shared-memory buffers of our own (XRGB8888, scale %d), paced "
                     "by a timer at %d Hz",
                     GetWaylandBufferScale(), refresh > 0 ? refresh : 60);
        }
    } else if (forced && strcmp(forced, "surface") == 0) {
        WriteLog("Presenting through the window surface, as ORUKADEMU_PRESENT asks");
        present.started = StartSurfacePath();
    } else {
        if (display && !MayHaveHardwareGl(display)) {
            WriteLog("The X server offers no direct rendering on a GPU here; GL would run in software");
            present.started = false;
        } else {
            present.started = StartRendererPath(false);
        }
        if (!present.started) present.started = StartSurfacePath() || StartRendererPath(true);
    }
    if (!present.started) LogNoWayToShowFrames(display);
    // Black from the moment it appears, whichever way frames are shown (the window a GL renderer made too);
    // through the surface, nothing needs putting until a frame that is not black.
    present.blackBackground = present.started && GiveWindowBlackBackground();
    return present.started;
}

void EndPresenting() {
    EndWaylandFrames();
    EndRendererPath();
    EndSurfacePath();
    present.blackBackground = false;
    ForgetBufferOnScreen();
    present.started = false;
    present.scale = 1;
}

// Where a frame goes in the window: its whole scaled size from the top-left corner.
static SDL_Rect GetScaledFrameRect() {
    return SDL_Rect{0, 0, present.width * present.scale, present.height * present.scale};
}

// Converts the pixels into the window's surface and puts them into the window: rows widened (and each pixel
// repeated to the window's scale) by the core where the format is one it knows and the surface holds the
// whole frame, else through SDL's blitter, which scales by nearest neighbour too. Where the surface holds the
// frame on screen already, only rows [top, bottom) of the frame are converted and put: the others are as they
// are on screen.
static void ShowInSurface(SDL_Surface* surface, const uint16_t* pixels, SDL_Surface* wrapped, int top,
                          int bottom) {
    SDL_Rect frame = GetScaledFrameRect();
    if (!IsWidenedByCore(surface->format->format) || surface->w < frame.w || surface->h < frame.h) {
        present.surfaceKept = nullptr;
        if (present.scale == 1) {
            SDL_BlitSurface(wrapped, nullptr, surface, nullptr);
        } else {
            SDL_BlitScaled(wrapped, nullptr, surface, &frame);
        }
        SDL_UpdateWindowSurface(GetWindow());
        return;
    }
    if (surface != present.surfaceKept || surface->pixels != present.surfaceKeptPixels ||
        surface->w != present.surfaceKeptWidth || surface->h != present.surfaceKeptHeight) {
        top = 0;
        bottom = present.height;
    }
    present.surfaceKept = nullptr;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const size_t pitch = static_cast<size_t>(surface->pitch);
    ConvertFrameToXrgb8888(pixels + static_cast<size_t>(top) * present.width, present.width, bottom - top,
                           static_cast<unsigned char*>(surface->pixels) + static_cast<size_t>(top) * present.scale * pitch,
                           pitch, present.scale);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    present.surfaceKept = surface;
    present.surfaceKeptPixels = surface->pixels;
    present.surfaceKeptWidth = surface->w;
    present.surfaceKeptHeight = surface->h;
    if (top == 0 && bottom == present.height) {
        SDL_UpdateWindowSurface(GetWindow());
    } else {
        const SDL_Rect rows = {0, top * present.scale, frame.w, (bottom - top) * present.scale};
        SDL_UpdateWindowSurfaceRects(GetWindow(), &rows, 1);
    }
}

// The renderer path's copy of the texture onto the window, before the present.
static void CopyTextureToWindow() {
    const SDL_Rect frame = GetScaledFrameRect();
    SDL_RenderCopy(present.renderer, present.texture, nullptr, &frame);
}

// Whether the window shows what it has been given only by its background, black: nothing put into it yet.
static bool ShowsItsBlackBackground() {
    return present.path == PresentBySurface && present.nothingPut && present.blackBackground;
}

// Shows one of the two buffers in the window now; rows [top, bottom) are those that differ from the frame on
// screen (a Wayland buffer of ours holds a frame of its own, older than the screen's: it converts what it lacks).
// false where the frame could not be shown (a Wayland compositor holding every buffer).
static bool ShowPixels(const uint16_t* pixels, SDL_Surface* wrapped, int top, int bottom) {
    present.nothingPut = false;
    if (present.path == PresentByWaylandBuffers) {
        return ShowWaylandFrame(pixels, top, bottom);
    } else if (present.path == PresentBySurface) {
        // Asked every time: SDL makes the surface anew should the window's size ever change.
        SDL_Surface* surface = SDL_GetWindowSurface(GetWindow());
        if (surface) {
            ShowInSurface(surface, pixels, wrapped, top, bottom);
        } else {
            SDL_UpdateWindowSurface(GetWindow());
        }
    } else {
        SDL_UpdateTexture(present.texture, nullptr, pixels, present.width * 2);
        CopyTextureToWindow();
        SDL_RenderPresent(present.renderer);
    }
    return true;
}

void ShowFrontBuffer() {
    if (!present.started) return;
    // At the start the window's black background shows the black front buffer: nothing to convert or put.
    if ((!ShowsItsBlackBackground() || !IsFrontBufferUntouched()) &&
        !ShowPixels(GetFrontPixels(), present.frontSurface, 0, present.height)) {
        // What the screen shows is no longer known: the next frame is shown whatever it is.
        ForgetBufferOnScreen();
        return;
    }
    NoteFrontBufferOnScreen();
}

void RepaintWindow() {
    if (!present.started) return;
    if (present.path == PresentByWaylandBuffers) {
        RepaintWaylandFrame();
    } else if (present.path == PresentBySurface) {
        // Uncovered, the window is painted with its background, which is all it has shown so far.
        if (ShowsItsBlackBackground()) return;
        SDL_UpdateWindowSurface(GetWindow());
    } else {
        CopyTextureToWindow();
        SDL_RenderPresent(present.renderer);
    }
}

bool PrepareFrame(bool* showsBlack) {
    if (!present.started) return false;
    // At the outputs' new scale the window's buffers are new: the frame is shown whole, unchanged or not.
    if (present.path == PresentByWaylandBuffers && FollowWaylandOutputScale()) ForgetBufferOnScreen();
    *showsBlack = ShowsItsBlackBackground();
    return true;
}

void WaitForFrameOnScreen() {
    WaitForSkippedFrame();
}

void WaitForFrameDue() {
    WaitUntilFrameDue();
}

// Only the rows that changed, where the window's surface holds the rest already.
bool ShowBackBuffer(int top, int bottom) {
    return ShowPixels(GetBackPixels(), present.backSurface, top, bottom);
}

void FinishFrame() {
    NoteFrameShown();
}
