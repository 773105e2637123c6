// Holding frames to 60 a second on a page: the core's pacing on the page's clock, whose waits yield to the
// browser until an animation frame comes at or after the frame's time.
#pragma once

// The present step calls this once the canvas is ready.
void StartFramePacing();
// The present step calls this with true around the core's wait for a frame the canvas shows already, which
// then waits on a timer: no animation frame is asked for where nothing is to be painted.
void WaitWithoutPainting(bool withoutPainting);
// The present step calls this after the core's wait, before it shows a frame: where the wait did not yield to
// the browser (the frame was late), yields until the next animation frame, so that the page paints and takes
// its events every frame.
void YieldIfNotYet();
