// The window on SDL2's video, with the X11 properties SDL does not set: made at start, gone at the end.
#pragma once

struct SDL_Window;

// StartPlatform calls this once the log is open: SDL's video up and the window made, hidden, its client
// area width x height times the desktop's scale (see GetWindowScale) where a centred window's would lie. false (and the reason logged) when no window can be
// had; EndWindow then tidies up.
bool StartWindow(int width, int height, bool windowed, const char* caption);
// StartPlatform calls this once the way of showing frames is chosen (a GL renderer may have made the window
// anew): the titles, the Motif hints and the position hints on the X11 window.
void DecorateWindow();
// The present step calls this once it knows how frames are shown: the X11 window made black wherever nothing
// has been put into it (when it appears, and where it is uncovered before it is repainted); false when that
// black is not known.
bool GiveWindowBlackBackground();
// StartPlatform calls this last: the window appears.
void RevealWindow();
// EndPlatform calls this: the window goes, and SDL with it.
void EndWindow();
// The events call this when the window stands still without the focus and is clicked: takes the focus where
// no window manager runs (none would give it on a click); true when it did.
bool TakeFocusWithoutWindowManager();
// The start calls this where it failed: true where the video driver is Wayland's and the compositor has gone:
// SDL's connection to it failed, or it takes no connection any more.
bool HasLostWaylandCompositor();

// The present step and the mouse call these: the SDL window; the X11 display and window under it, or null
// and 0 where the video driver is not X11; the desktop's refresh rate in Hz, 0 when unknown; the window
// pixels across (and down) that show one game pixel, 1 or more.
SDL_Window* GetWindow();
void* GetX11Display();
unsigned long GetX11Window();
int GetDisplayRefresh();
int GetWindowScale();
// The present step and the mouse call these on Wayland: the wl_display and wl_surface under the SDL window, or
// null where the video driver is not Wayland's; the scale at which the frames' buffers are drawn at start, the
// compositor's output scale or ORUKADEMU_SCALE's (the window's own size stays the game's, GetWindowScale 1);
// whether it is the player's, which the outputs' scale then leaves alone.
void* GetWaylandDisplay();
void* GetWaylandSurface();
int GetWaylandBufferScale();
bool IsWaylandScaleChosen();
