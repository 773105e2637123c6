// Frame pacing's arithmetic on plain nanosecond counts.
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
