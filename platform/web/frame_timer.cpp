// Frame pacing on a page. The game's loop never returns to the browser, so each wait is an ASYNCIFY sleep:
// the program's stack is put aside, the browser runs (paints, takes events, plays sound), and an animation
// frame brings the program back. The core's timer pacing decides when a frame is due; an animation frame that
// comes a quarter of a 60 Hz refresh before that or later is taken for it, so that a 60 Hz display shows every
// frame and a 120 or 144 Hz one (or a headless browser that sends animation frames as fast as asked) still
// runs the game at 60 frames a second. A frame the canvas shows already waits on a timer instead: asking for
// an animation frame has the browser run its whole rendering step for it, which for the still game-over
// screen cost most of what the page did. Depends on requestAnimationFrame, setTimeout and performance.now().
#include "web/frame_timer.h"

#include <emscripten.h>

#include <cstdio>

#include "core/frame_pacing.h"
#include "core/frame_presenting.h"

namespace {
constexpr long long kNanosecondsPerMillisecond = 1000000;
constexpr int kRefreshRate = 60;
// How early an animation frame may come and still be the frame due: a quarter of a 60 Hz refresh, so that of
// a 120 Hz display's frames only every second one is taken.
constexpr double kEarlyMilliseconds = 1000.0 / kRefreshRate / 4;
}  // namespace

EM_JS(double, ReadPageMilliseconds, (), { return performance.now(); });
EM_ASYNC_JS(void, WaitForAnimationFrameAfter, (double earliest), {
    for (;;) {
        await new Promise(resolve => requestAnimationFrame(resolve));
        if (performance.now() >= earliest) return;
    }
});
// Timers count whole milliseconds and may come a fraction of one early: one that does is taken, as a second
// so short one would come late (a timer set from a timer waits 4 ms at least).
EM_JS(void, WaitForTime, (double due), {
    Asyncify.handleSleep(wakeUp => {
        const wait = () => {
            const left = due - performance.now();
            if (left <= 1) wakeUp(); else setTimeout(wait, Math.ceil(left));
        };
        setTimeout(wait, Math.max(0, Math.ceil(due - performance.now())));
    });
});

static struct {
    bool yielded = false;  // a wait has yielded to the browser since the last frame
    bool painting = true;  // the wait is for a frame to be painted: an animation frame's
} timer;

static long long ReadClock() {
    return static_cast<long long>(ReadPageMilliseconds() * kNanosecondsPerMillisecond);
}

static void SleepUntil(long long due) {
    const double milliseconds = static_cast<double>(due) / kNanosecondsPerMillisecond;
    if (timer.painting) {
        WaitForAnimationFrameAfter(milliseconds - kEarlyMilliseconds);
    } else {
        WaitForTime(milliseconds);
    }
    timer.yielded = true;
}

void StartFramePacing() {
    StartPacingOnClock(PaceByTimer, kRefreshRate, ReadClock, SleepUntil);
    timer.yielded = false;
}

void WaitWithoutPainting(bool withoutPainting) {
    timer.painting = !withoutPainting;
}

void YieldIfNotYet() {
    if (!timer.yielded) {
        if (timer.painting) {
            WaitForAnimationFrameAfter(0);
        } else {
            WaitForTime(0);
        }
    }
    timer.yielded = false;
}

void DescribeClockNow(char* text, size_t size) {
    snprintf(text, size, "page clock %.1f ms", emscripten_get_now());
}
