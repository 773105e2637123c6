// Frame pacing on the monotonic clock. The timer sleeps (clock_nanosleep to an absolute time), never spins.
// Depends on POSIX clocks; the arithmetic and the waits are the core's.
#include "linux/frame_timer.h"

#include <time.h>

#include <cstdio>

#include "core/frame_presenting.h"
#include "log.h"

namespace {
constexpr long long kNanosecondsPerSecond = 1000000000LL;
}  // namespace

static long long ReadClock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// An absolute time already past returns at once.
static void SleepUntil(long long due) {
    timespec until = {static_cast<time_t>(due / kNanosecondsPerSecond), static_cast<long>(due % kNanosecondsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

void StartFramePacing(FramePacing pacing, int refreshRate) {
    StartPacingOnClock(pacing, refreshRate, ReadClock, SleepUntil);
}

void NoteFrameShown() {
    if (NotePresentReturnedNow())
        WriteLog("The renderer does not wait for the vertical blank; frames paced by a timer from now on");
}

void DescribeClockNow(char* text, size_t size) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    snprintf(text, size, "monotonic clock %ld.%06ld s", static_cast<long>(now.tv_sec), now.tv_nsec / 1000);
}
