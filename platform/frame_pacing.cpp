// Frame pacing on the monotonic clock. The timer sleeps (clock_nanosleep to an absolute time), never spins.
#include "internal/frame_pacing.h"

#include <time.h>

#include "log.h"

namespace {
constexpr long kNanosecondsPerSecond = 1000000000L;
// Presents in a row that came back within half a refresh before the vertical blank is judged not waited for.
constexpr int kQuickPresentsToDistrust = 8;
}  // namespace

static struct {
    FramePacing pacing = PaceByTimer;
    long period = kNanosecondsPerSecond / 60;
    timespec due = {};        // when the next frame is due (timer)
    timespec lastShown = {};  // when the last frame was shown (vsync)
    int quickPresents = 0;
} pacer;

static timespec Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

static long NanosecondsBetween(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * kNanosecondsPerSecond + (to.tv_nsec - from.tv_nsec);
}

static timespec Later(timespec time, long nanoseconds) {
    time.tv_nsec += nanoseconds;
    while (time.tv_nsec >= kNanosecondsPerSecond) {
        time.tv_nsec -= kNanosecondsPerSecond;
        ++time.tv_sec;
    }
    return time;
}

void StartFramePacing(FramePacing pacing, int refreshRate) {
    pacer.pacing = pacing;
    pacer.period = kNanosecondsPerSecond / (refreshRate > 0 ? refreshRate : 60);
    pacer.due = Now();
    pacer.lastShown = pacer.due;
    pacer.quickPresents = 0;
}

void WaitUntilFrameDue() {
    if (pacer.pacing != PaceByTimer) return;
    timespec now = Now();
    if (NanosecondsBetween(now, pacer.due) > 0) {
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &pacer.due, nullptr) != 0) {
        }
    } else if (NanosecondsBetween(pacer.due, now) > pacer.period) {
        // A frame that is late by more than a refresh (the window was held, or the machine busy) starts the
        // count afresh rather than hurrying to catch up.
        pacer.due = now;
    }
    pacer.due = Later(pacer.due, pacer.period);
}

void NoteFrameShown() {
    if (pacer.pacing != PaceByVsync) return;
    timespec now = Now();
    bool quick = NanosecondsBetween(pacer.lastShown, now) < pacer.period / 2;
    pacer.lastShown = now;
    pacer.quickPresents = quick ? pacer.quickPresents + 1 : 0;
    if (pacer.quickPresents >= kQuickPresentsToDistrust) {
        WriteLog("The renderer does not wait for the vertical blank; frames paced by a timer from now on");
        pacer.pacing = PaceByTimer;
        pacer.due = Later(now, pacer.period);
    }
}

FramePacing GetFramePacing() {
    return pacer.pacing;
}
