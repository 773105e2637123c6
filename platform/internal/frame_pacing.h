// Holding frames to the display's pace: a renderer that waits for the vertical blank, watched, or a sleeping timer.
#pragma once

enum FramePacing {
    PaceByVsync,  // the renderer's present waits for the vertical blank
    PaceByTimer,  // we sleep until the next refresh is due
};

// StartPlatform calls this once it knows how frames are shown; a refresh rate of 0 or less means 60 Hz.
void StartFramePacing(FramePacing pacing, int refreshRate);
// PresentFrame calls this before showing a frame: with the timer, it sleeps until the frame is due.
void WaitUntilFrameDue();
// PresentFrame calls this after showing a frame: with vsync, presents that keep coming back well inside one
// refresh hand the pacing to the timer.
void NoteFrameShown();
// Tests and the log call this: how frames are paced now.
FramePacing GetFramePacing();
