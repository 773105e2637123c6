// Frame pacing's arithmetic on made-up clock readings: when frames are due with the timer, frames the screen
// has already, and a renderer whose presents do not wait being handed to the timer; the waits on a made-up
// system clock, and a tick counter's readings as nanoseconds.
#include <gtest/gtest.h>

#include <vector>

#include "core/frame_pacing.h"

namespace {
constexpr long long kMs = 1000000;  // nanoseconds
constexpr long long kPeriod100Hz = 10 * kMs;

TEST(FramePacingArithmetic, TimerFramesAreDueOnePeriodApartAndALateOneStartsAfresh) {
    StartPacing(PaceByTimer, 100, 1000 * kMs);
    EXPECT_EQ(TakeFrameDue(1000 * kMs), 1000 * kMs);
    // Frames that take no time at all still wait for their refresh.
    EXPECT_EQ(TakeFrameDue(1001 * kMs), 1000 * kMs + kPeriod100Hz);
    EXPECT_EQ(TakeFrameDue(1002 * kMs), 1000 * kMs + 2 * kPeriod100Hz);
    // Held for half a second: no hurrying through the missed refreshes, the count starts at the late frame.
    EXPECT_EQ(TakeFrameDue(1500 * kMs), 1500 * kMs);
    EXPECT_EQ(TakeFrameDue(1500 * kMs), 1500 * kMs + kPeriod100Hz);
}

TEST(FramePacingArithmetic, UnknownRefreshMeansSixtyHertz) {
    for (int refresh : {0, -5}) {
        StartPacing(PaceByTimer, refresh, 0);
        TakeFrameDue(0);
        EXPECT_EQ(TakeFrameDue(0), 1000000000LL / 60);
    }
}

TEST(FramePacingArithmetic, SkippedFramesKeepTheDisplaysPaceWhicheverWayFramesArePaced) {
    StartPacing(PaceByTimer, 100, 0);
    EXPECT_EQ(TakeFrameDue(0), 0);
    EXPECT_EQ(TakeSkippedFrameDue(1 * kMs), kPeriod100Hz);
    EXPECT_EQ(TakeFrameDue(2 * kMs), 2 * kPeriod100Hz);

    // With vsync nothing waits in a skipped frame but the pacing itself: one refresh after the last present.
    StartPacing(PaceByVsync, 100, 0);
    EXPECT_EQ(TakeFrameDue(3 * kMs), 3 * kMs) << "the renderer's present waits, not we";
    EXPECT_FALSE(NotePresentReturned(10 * kMs));
    EXPECT_EQ(TakeSkippedFrameDue(11 * kMs), 20 * kMs);
    EXPECT_EQ(TakeSkippedFrameDue(21 * kMs), 30 * kMs);
    // Late: no catching up.
    EXPECT_EQ(TakeSkippedFrameDue(95 * kMs), 95 * kMs);
    EXPECT_EQ(GetFramePacing(), PaceByVsync);
}

TEST(FramePacingArithmetic, PresentsThatDoNotWaitHandThePacingToTheTimer) {
    StartPacing(PaceByVsync, 100, 0);
    long long now = 0;
    // Presents a full refresh apart are trusted however many there are.
    for (int frame = 0; frame < 20; ++frame) EXPECT_FALSE(NotePresentReturned(now += kPeriod100Hz));
    // Quick ones are forgiven seven times in a row, not eight.
    for (int frame = 0; frame < 7; ++frame) EXPECT_FALSE(NotePresentReturned(now += kMs));
    EXPECT_EQ(GetFramePacing(), PaceByVsync);
    EXPECT_TRUE(NotePresentReturned(now += kMs));
    EXPECT_EQ(GetFramePacing(), PaceByTimer);
    EXPECT_EQ(TakeFrameDue(now), now + kPeriod100Hz);
    EXPECT_FALSE(NotePresentReturned(now + kMs)) << "the timer needs no watching";
}

// A system's clock that moves only when slept on, and the sleeps asked of it.
struct FakeClock {
    long long now = 0;
    std::vector<long long> sleeps;
} fakeClock;

long long ReadFakeClock() {
    return fakeClock.now;
}

void SleepOnFakeClock(long long due) {
    fakeClock.sleeps.push_back(due);
    if (due > fakeClock.now) fakeClock.now = due;
}

TEST(FramePacingArithmetic, WaitsSleepOnTheSystemsClockUntilTheFrameIsDueAndNeverForAFrameDueAlready) {
    WaitUntilFrameDue();
    WaitForSkippedFrame();
    EXPECT_FALSE(NotePresentReturnedNow()) << "nothing to read or sleep on before the start";

    fakeClock = {1000 * kMs, {}};
    StartPacingOnClock(PaceByTimer, 100, ReadFakeClock, SleepOnFakeClock);
    WaitUntilFrameDue();
    EXPECT_TRUE(fakeClock.sleeps.empty()) << "the first frame is due at the start";
    fakeClock.now += 3 * kMs;
    WaitUntilFrameDue();
    WaitForSkippedFrame();
    fakeClock.now += 25 * kMs;  // a slow frame, more than a refresh late
    WaitUntilFrameDue();
    WaitUntilFrameDue();
    EXPECT_EQ(fakeClock.sleeps, (std::vector<long long>{1010 * kMs, 1020 * kMs, 1045 * kMs + kPeriod100Hz}));

    // With vsync the renderer's present waits: no sleep of ours, but for a skipped frame its refresh.
    fakeClock = {0, {}};
    StartPacingOnClock(PaceByVsync, 100, ReadFakeClock, SleepOnFakeClock);
    WaitUntilFrameDue();
    fakeClock.now += kPeriod100Hz;
    EXPECT_FALSE(NotePresentReturnedNow());
    WaitForSkippedFrame();
    EXPECT_EQ(fakeClock.sleeps, (std::vector<long long>{2 * kPeriod100Hz}));
    for (int frame = 0; frame < 8; ++frame) {
        fakeClock.now += kMs;
        NotePresentReturnedNow();
    }
    EXPECT_EQ(GetFramePacing(), PaceByTimer) << "presents read the system's clock too";
}

TEST(FramePacingArithmetic, TicksBecomeNanosecondsWithoutOverflowingForAHundredDaysOfUptime) {
    constexpr long long kHundredDays = 100LL * 24 * 3600;
    // The usual 10 MHz performance counter: ticks times 10^9 would overflow long before.
    EXPECT_EQ(ConvertTicksToNanoseconds(kHundredDays * 10000000 + 7, 10000000), kHundredDays * 1000000000 + 700);
    // A counter near the processor's rate, whose remainder times 10^9 comes near the limit.
    EXPECT_EQ(ConvertTicksToNanoseconds(kHundredDays * 3000000000LL + 2999999999LL, 3000000000LL),
              kHundredDays * 1000000000 + 999999999);
    EXPECT_EQ(ConvertTicksToNanoseconds(123456789, 1000000000), 123456789);
}

}  // namespace
