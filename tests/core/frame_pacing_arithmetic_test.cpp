// Frame pacing's arithmetic on made-up clock readings: when frames are due with the timer, frames the screen
// has already, and a renderer whose presents do not wait being handed to the timer.
#include <gtest/gtest.h>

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

}  // namespace
