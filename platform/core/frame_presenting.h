// PresentFrame (window.h), the same on every system: a frame the screen has already costs one compare and the
// wait for the refresh it stands for; any other is waited for until due, shown, and noted as the frame on
// screen; the first frame shown is logged with the system's clock. The core defines PresentFrame and
// ForgetFramesShown; each system's part defines the functions after them, which PresentFrame calls in the order
// they are declared.
#pragma once
#include <cstddef>

// A system's StartPresenting calls this once frames can be shown: nothing has been shown yet, so that the next
// frame is shown whatever the window shows and is logged as the first, and the frame on screen is not known.
void ForgetFramesShown();

// What each system defines. First: false while frames cannot be shown (before the start, after the end, a start
// that failed), PresentFrame then returning -1; else the window made ready for a frame (on Wayland the outputs'
// scale followed), and *showsBlack set where the window, nothing shown into it yet, shows its black background,
// which is on screen as a black frame would be.
bool PrepareFrame(bool* showsBlack);
// For a frame the screen has already: the wait for the refresh it stands for (the core's WaitForSkippedFrame).
void WaitForFrameOnScreen();
// For a frame to show: the wait until it is due (the core's WaitUntilFrameDue).
void WaitForFrameDue();
// Shows the back buffer now; rows [top, bottom) are those that differ from the frame on screen, which alone need
// showing where the window keeps the rest. False where it could not be shown (a Wayland compositor holding every
// buffer): what the screen shows is then no longer known, so that the next frame is shown whatever it is.
bool ShowBackBuffer(int top, int bottom);
// After the back buffer was shown and noted on screen, or could not be shown: what the system's show leaves to do
// (a wait for the vertical blank, the pacing told that the present returned).
void FinishFrame();
// The first frame's log line calls this: the system's clock now, in words ("monotonic clock 12.345678 s").
void DescribeClockNow(char* text, size_t size);
