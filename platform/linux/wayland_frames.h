// Frames on a native Wayland window: shared-memory buffers of our own on the surface SDL made, and the
// window's fixed size on its xdg toplevel.
#pragma once

#include <cstdint>

// The present step calls this once the window exists, with its wl_display and wl_surface (as void*, from
// SDL's window information): three width*scale x height*scale XRGB8888 buffers in shared memory (scale at most
// 8), shown at the surface's buffer scale; with followOutputs, the outputs' scale is followed from then on (see
// FollowWaylandOutputScale). false (and the reason logged) when they cannot be had.
bool StartWaylandFrames(void* display, void* surface, int width, int height, int scale, bool followOutputs);
// EndPresenting calls this before the window goes.
void EndWaylandFrames();
// EndWindow calls this once SDL's window has gone, before SDL's video ends: our outputs let go. The compositor
// names them too in the surface's enter events, which SDL reads; one let go while the surface was there could
// reach SDL's handler as a null output, which it follows.
void EndWaylandOutputs();
// The present step calls this for each frame it shows, with the rows [top, bottom) that differ from the frame on
// screen (all of them where it is not known): the RGB565 pixels converted into a free buffer (each pixel a
// scale x scale block, or at a fractional scale a block of whole pixels of the output's), only the rows that
// buffer lacks, attached, damaged in those rows alone and committed; true then. false when the compositor
// holds every buffer still after a bounded wait (none while frames are held already): the frame is not shown,
// and the log says so the first time. The connection failing ends the game as a lost display.
bool ShowWaylandFrame(const uint16_t* pixels, int top, int bottom);
// The present step calls this before each frame where the outputs' scale is followed: true (and logged) when it
// changed and the buffers were made anew at the largest scale of the outputs there are (or at the surface's own
// fractional scale, where the compositor offers one and a viewport), so that the frame must be shown whole even
// where it is the one on screen. Where the new buffers cannot be had, the old ones stay.
bool FollowWaylandOutputScale();
// The present step calls this when the window was uncovered: the last buffer committed again.
void RepaintWaylandFrame();
// RevealWindow calls this once SDL has made the window's xdg toplevel (as void*), before its first buffer:
// minimum = maximum size, width x height, so that the compositor neither resizes nor tiles it.
void FixWaylandWindowSize(void* toplevel, int width, int height);
