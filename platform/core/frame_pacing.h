// Frame pacing's arithmetic: when the next frame is due, and whether a renderer's presents really wait for the
// vertical blank. Portable C++ only: times are nanoseconds on the caller's monotonic clock; the system's part
// reads the clock and sleeps.
#pragma once

enum FramePacing {
    PaceByVsync,  // the renderer's present waits for the vertical blank
    PaceByTimer,  // we sleep until the next refresh is due
};

// The present step calls this once it knows how frames are shown; a refresh rate of 0 or less means 60 Hz.
void StartPacing(FramePacing pacing, int refreshRate, long long now);
// The present step calls this before showing a frame: the time to sleep until (now or earlier: no sleep).
// With the timer, a frame late by more than a refresh starts the count afresh instead of hurrying.
long long TakeFrameDue(long long now);
// The present step calls this instead, for a frame it does not show because the screen has it already:
// with vsync too, the time the refresh would have come, so that skipped frames keep the display's pace.
long long TakeSkippedFrameDue(long long now);
// The present step calls this after a present returned: true when presents that keep coming back well inside
// one refresh have just handed the pacing to the timer.
bool NotePresentReturned(long long now);
// Tests and the log call this: how frames are paced now.
FramePacing GetFramePacing();
