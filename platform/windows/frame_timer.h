// Holding frames to the display's pace on Windows: the core's pacing on the performance counter, and a
// waitable timer for its waits (WaitUntilFrameDue, WaitForSkippedFrame; high-resolution where the system has
// one). The counter also gives the first frame's log line its time (DescribeClockNow, core/frame_presenting.h).
#pragma once
#include "core/frame_pacing.h"

// The present step calls this once it knows how frames are shown; a refresh rate of 0 or less means 60 Hz.
// False when no timer could be made (the present step then has nothing to sleep on).
bool StartFramePacing(FramePacing pacing, int refreshRate);
// The present step calls this at its end: the timer is closed.
void EndFramePacing();
// The present step calls this after the wait for the vertical blank returned: presents that keep coming back
// well inside one refresh hand the pacing to the timer (and the log says so).
void NoteFrameShown();
// The log calls this: whether the timer is a high-resolution one.
bool IsHighResolutionTimer();
