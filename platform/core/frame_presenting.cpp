// PresentFrame's outline on every system, around the system's waits and its show. Built into each system's
// library, beside the functions it calls.
#include "core/frame_presenting.h"

#include "core/frame_conversion.h"
#include "log.h"
#include "window.h"

static struct {
    bool firstFrameShown = false;  // since presenting started
} presenting;

void ForgetFramesShown() {
    presenting.firstFrameShown = false;
    ForgetBufferOnScreen();
}

static void NoteFirstFrameShown() {
    presenting.firstFrameShown = true;
    char clock[80];
    DescribeClockNow(clock, sizeof clock);
    WriteLog("First frame shown (%s)", clock);
}

int PresentFrame() {
    bool showsBlack = false;
    if (!PrepareFrame(&showsBlack)) return -1;
    // The game-over screen and the menu repeat one frame for minutes: what the screen shows already needs neither
    // a conversion nor a request to the system, only the wait for its refresh. The first frame is always shown, so
    // that it is on screen when the log says so, unless the window shows it already: black, the background that
    // is all it has shown yet (the scroll-in's first frame, the picture below the window).
    int top = 0, bottom = 0;
    if (SkipFrameOnScreen(presenting.firstFrameShown || showsBlack, &top, &bottom)) {
        WaitForFrameOnScreen();
    } else {
        WaitForFrameDue();
        if (ShowBackBuffer(top, bottom)) {
            NoteBackBufferOnScreen();
        } else {
            ForgetBufferOnScreen();
        }
        FinishFrame();
    }
    if (!presenting.firstFrameShown) NoteFirstFrameShown();
    return 0;
}
