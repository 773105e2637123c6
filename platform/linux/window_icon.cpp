// The window's icon: the 48 and 32 pixel pictures (data/icons/orukademu-SIZE.bmp, built into the program by
// cmake/embed_files.cmake) decoded by SDL, given to SDL_SetWindowIcon (the 48 pixel one; SDL sets one size),
// and on X11 written both into _NET_WM_ICON, which holds each size as its width, height and ARGB pixels.
// Depends on SDL2's video and Xlib.
#include "linux/window_icon.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "log.h"

extern const unsigned char kWindowIcon48[];
extern const unsigned long kWindowIcon48Size;
extern const unsigned char kWindowIcon32[];
extern const unsigned long kWindowIcon32Size;

namespace {
struct FreeSurface {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, FreeSurface>;
}  // namespace

// A built-in picture as opaque 32-bit ARGB pixels, or null (logged).
static Surface DecodeIcon(const unsigned char* bytes, unsigned long size) {
    Surface decoded(SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1));
    Surface argb(decoded ? SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0) : nullptr);
    if (!argb) {
        WriteLog("The window's icon could not be decoded: %s", SDL_GetError());
        return nullptr;
    }
    // The icon is a square cut from the title picture: opaque, whatever alpha the bitmap's header implies.
    SDL_LockSurface(argb.get());
    for (int y = 0; y < argb->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) row[x] |= 0xFF000000u;
    }
    SDL_UnlockSurface(argb.get());
    return argb;
}

// Each size's width, height and pixels, one CARDINAL each (a long on the client's side, whatever its width).
static void AppendToProperty(std::vector<long>* property, SDL_Surface* icon) {
    property->push_back(icon->w);
    property->push_back(icon->h);
    for (int y = 0; y < icon->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < icon->w; ++x) property->push_back(static_cast<long>(row[x]));
    }
}

void SetWindowIcon(SDL_Window* window) {
    if (!window) return;
    Surface large = DecodeIcon(kWindowIcon48, kWindowIcon48Size);
    Surface small = DecodeIcon(kWindowIcon32, kWindowIcon32Size);
    if (!large || !small) return;
    SDL_SetWindowIcon(window, large.get());

    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    if (!SDL_GetWindowWMInfo(window, &system) || system.subsystem != SDL_SYSWM_X11) return;
    std::vector<long> property;
    AppendToProperty(&property, large.get());
    AppendToProperty(&property, small.get());
    Display* display = system.info.x11.display;
    XChangeProperty(display, system.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(property.data()),
                    static_cast<int>(property.size()));
    XFlush(display);
}
