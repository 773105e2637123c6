// Frame pacing on the monotonic clock. The timer sleeps (clock_nanosleep to an absolute time), never spins.
// Depends on POSIX clocks; the arithmetic is the core's.
#include "linux/frame_timer.h"

#include <time.h>

#include "log.h"

namespace {
constexpr long long kNanosecondsPerSecond = 1000000000LL;
}  // namespace

static long long Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

static void SleepUntil(long long due) {
    if (due <= Now()) return;
    timespec until = {static_cast<time_t>(due / kNanosecondsPerSecond), static_cast<long>(due % kNanosecondsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

void StartFramePacing(FramePacing pacing, int refreshRate) {
    StartPacing(pacing, refreshRate, Now());
}

void WaitUntilFrameDue() {
    SleepUntil(TakeFrameDue(Now()));
}

void WaitForSkippedFrame() {
    SleepUntil(TakeSkippedFrameDue(Now()));
}

void NoteFrameShown() {
    if (NotePresentReturned(Now()))
        WriteLog("The renderer does not wait for the vertical blank; frames paced by a timer from now on");
}
