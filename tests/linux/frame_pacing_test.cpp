// Frame pacing: the timer never lets frames come faster than the refresh, and a renderer whose presents do not
// wait for the vertical blank is handed over to the timer.
#include <gtest/gtest.h>
#include <time.h>

#include "linux/frame_timer.h"

namespace {

double SecondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

TEST(FramePacingTest, TimerHoldsFramesToTheRefresh) {
    // 20 frames at 100 Hz cannot take less than 19 periods, however fast the frames themselves are.
    StartFramePacing(PaceByTimer, 100);
    const double start = SecondsNow();
    WaitUntilFrameDue();
    for (int frame = 1; frame < 20; ++frame) WaitUntilFrameDue();
    EXPECT_GE(SecondsNow() - start, 19 * 0.01 - 0.0005);
    EXPECT_EQ(GetFramePacing(), PaceByTimer);
}

TEST(FramePacingTest, UnknownRefreshMeansSixtyHertz) {
    StartFramePacing(PaceByTimer, 0);
    const double start = SecondsNow();
    for (int frame = 0; frame < 7; ++frame) WaitUntilFrameDue();
    EXPECT_GE(SecondsNow() - start, 6 / 60.0 - 0.0005);
}

TEST(FramePacingTest, PresentsThatDoNotWaitHandThePacingToTheTimer) {
    StartFramePacing(PaceByVsync, 60);
    for (int frame = 0; frame < 7; ++frame) {
        WaitUntilFrameDue();  // does nothing while the renderer is trusted
        NoteFrameShown();
    }
    EXPECT_EQ(GetFramePacing(), PaceByVsync) << "a few quick presents are forgiven";
    NoteFrameShown();
    EXPECT_EQ(GetFramePacing(), PaceByTimer);
}

}  // namespace
