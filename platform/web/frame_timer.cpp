// Frame pacing on a page. The game's loop never returns to the browser, so each wait is an ASYNCIFY sleep:
// the program's stack is put aside, the browser runs (paints, takes events, plays sound), and an animation
// frame brings the program back. The core's timer pacing decides when a frame is due; an animation frame that
// comes a quarter of a 60 Hz refresh before that or later is taken for it, so that a 60 Hz display shows every
// frame and a 120 or 144 Hz one (or a headless browser that sends animation frames as fast as asked) still
// runs the game at 60 frames a second. Depends on requestAnimationFrame and performance.now().
#include "web/frame_timer.h"

#include <emscripten.h>

#include "core/frame_pacing.h"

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

static struct {
    bool yielded = false;  // a wait has yielded to the browser since the last frame
} timer;

static long long ReadClock() {
    return static_cast<long long>(ReadPageMilliseconds() * kNanosecondsPerMillisecond);
}

static void SleepUntil(long long due) {
    WaitForAnimationFrameAfter(static_cast<double>(due) / kNanosecondsPerMillisecond - kEarlyMilliseconds);
    timer.yielded = true;
}

void StartFramePacing() {
    StartPacingOnClock(PaceByTimer, kRefreshRate, ReadClock, SleepUntil);
    timer.yielded = false;
}

void YieldIfNotYet() {
    if (!timer.yielded) WaitForAnimationFrameAfter(0);
    timer.yielded = false;
}
