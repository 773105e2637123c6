// Frame pacing's arithmetic on plain nanosecond counts, and its waits on the system's clock.
// Depends on nothing but the C++ library.
#include "core/frame_pacing.h"

namespace {
constexpr long long kNanosecondsPerSecond = 1000000000LL;
// Presents in a row that came back within half a refresh are judged not to wait for the vertical blank.
constexpr int kQuickPresentsToDistrust = 8;
}  // namespace

static struct {
    FramePacing pacing = PaceByTimer;
    long long period = kNanosecondsPerSecond / 60;
    long long due = 0;        // when the next frame is due (timer)
    long long lastShown = 0;  // when the last present returned (vsync)
    int quickPresents = 0;
    ReadClockFunction readClock = nullptr;  // null before StartPacingOnClock: no waits
    SleepUntilFunction sleepUntil = nullptr;
} pacer;

void StartPacing(FramePacing pacing, int refreshRate, long long now) {
    pacer.pacing = pacing;
    pacer.period = kNanosecondsPerSecond / (refreshRate > 0 ? refreshRate : 60);
    pacer.due = now;
    pacer.lastShown = now;
    pacer.quickPresents = 0;
}

long long TakeFrameDue(long long now) {
    if (pacer.pacing != PaceByTimer) return now;
    if (now - pacer.due > pacer.period) pacer.due = now;
    const long long due = pacer.due;
    pacer.due += pacer.period;
    return due;
}

long long TakeSkippedFrameDue(long long now) {
    if (pacer.pacing == PaceByTimer) return TakeFrameDue(now);
    long long due = pacer.lastShown + pacer.period;
    if (due < now) due = now;
    pacer.lastShown = due;
    return due;
}

bool NotePresentReturned(long long now) {
    if (pacer.pacing != PaceByVsync) return false;
    const bool quick = now - pacer.lastShown < pacer.period / 2;
    pacer.lastShown = now;
    pacer.quickPresents = quick ? pacer.quickPresents + 1 : 0;
    if (pacer.quickPresents < kQuickPresentsToDistrust) return false;
    pacer.pacing = PaceByTimer;
    pacer.due = now + pacer.period;
    return true;
}

FramePacing GetFramePacing() {
    return pacer.pacing;
}

void StartPacingOnClock(FramePacing pacing, int refreshRate, ReadClockFunction readClock,
                        SleepUntilFunction sleepUntil) {
    StartPacing(pacing, refreshRate, readClock());
    pacer.readClock = readClock;
    pacer.sleepUntil = sleepUntil;
}

void WaitUntilFrameDue() {
    if (!pacer.readClock) return;
    const long long now = pacer.readClock();
    const long long due = TakeFrameDue(now);
    if (due > now) pacer.sleepUntil(due);
}

void WaitForSkippedFrame() {
    if (!pacer.readClock) return;
    const long long now = pacer.readClock();
    const long long due = TakeSkippedFrameDue(now);
    if (due > now) pacer.sleepUntil(due);
}

bool NotePresentReturnedNow() {
    return pacer.readClock && NotePresentReturned(pacer.readClock());
}

long long ConvertTicksToNanoseconds(long long ticks, long long frequency) {
    return ticks / frequency * kNanosecondsPerSecond + ticks % frequency * kNanosecondsPerSecond / frequency;
}
