// Holding frames to the display's pace on Linux: the core's pacing on the monotonic clock, with
// clock_nanosleep for its waits (WaitUntilFrameDue, WaitForSkippedFrame); the clock also gives the first frame's
// log line its time (DescribeClockNow, core/frame_presenting.h).
#pragma once
#include "core/frame_pacing.h"

// The present step calls this once it knows how frames are shown; a refresh rate of 0 or less means 60 Hz.
void StartFramePacing(FramePacing pacing, int refreshRate);
// The present step calls this after showing a frame: with vsync, presents that keep coming back well inside one
// refresh hand the pacing to the timer (and the log says so).
void NoteFrameShown();
