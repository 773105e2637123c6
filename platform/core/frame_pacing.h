// Frame pacing: when the next frame is due, whether a renderer's presents really wait for the vertical blank,
// and the waits on the system's clock. Portable C++ only: times are nanoseconds on the system's monotonic
// clock; the system's part hands in its clock and its sleep.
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

// A system's monotonic clock: nanoseconds from some fixed point.
using ReadClockFunction = long long (*)();
// A system's sleep until a time on that clock, never spinning; returns at once for a time already past.
using SleepUntilFunction = void (*)(long long due);

// The system's frame timer calls this once the present step knows how frames are shown: StartPacing at the
// clock's time now, the clock and the sleep kept for the waits below.
void StartPacingOnClock(FramePacing pacing, int refreshRate, ReadClockFunction readClock,
                        SleepUntilFunction sleepUntil);
// The present step calls this before showing a frame: with the timer, sleeps until the frame is due; never
// asks for a sleep when it is due already. Does nothing before StartPacingOnClock.
void WaitUntilFrameDue();
// The present step calls this instead for a frame the screen has already: sleeps until the refresh it stands
// for, whichever way frames are paced.
void WaitForSkippedFrame();
// The system's frame timer calls this after a present returned: NotePresentReturned at the clock's time now.
bool NotePresentReturnedNow();

// A system whose clock counts ticks calls this: `ticks` at `frequency` a second as nanoseconds, whole seconds
// and the rest apart, so that no product overflows while the result itself fits.
long long ConvertTicksToNanoseconds(long long ticks, long long frequency);
