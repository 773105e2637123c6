// Sums up the recorded calls of one frame.
#include "scene_frames.h"

#include <gtest/gtest.h>

#include "mouse.h"
#include "sound.h"
#include "title_screen.h"

// Counts the frames run in this process, because the title screen's state outlives a single test.
// RunFrame raises the count before it touches the scene, and ExpectFreshScene accepts only zero,
// so a second test in the same process is caught.
static struct {
    int framesRun = 0;
} sceneFrames;

Frame RunFrame(int x, int y, std::vector<int> buttonReadings) {
    ++sceneFrames.framesRun;
    ScriptMouse(x, y, std::move(buttonReadings));
    // Throws away whatever was recorded earlier, so the sums below cover this one update alone.
    TakeRecordedCalls();
    UpdateTitleScreen();
    Frame frame;
    for (const RecordedCall& call : TakeRecordedCalls()) {
        if (call.name == "DrawImage") {
            // imageY still holds kNotDrawn until the first DrawImage sets it, so a second one in
            // the same frame fails here.
            EXPECT_EQ(frame.imageY, kNotDrawn) << "the picture is drawn at most once a frame";
            EXPECT_EQ(call.numbers[0], 0);
            EXPECT_EQ(call.numbers[3], 0) << "the picture is drawn without transparency";
            frame.imageY = call.numbers[1];
            frame.imageHandle = call.numbers[2];
        } else if (call.name == "DrawText") {
            EXPECT_TRUE(frame.text.empty()) << "at most one text a frame";
            frame.text = call.text;
            frame.textX = call.numbers[0];
            frame.textY = call.numbers[1];
            frame.textColor = call.numbers[2];
            EXPECT_EQ(call.numbers[3], 0) << "edge colour";
        } else if (call.name == "PlaySound") {
            EXPECT_EQ(call.numbers[1], PlayBackground);
            EXPECT_EQ(call.numbers[2], 1) << "played from the beginning";
            ++frame.plays;
        } else if (call.name == "StopSound") {
            ++frame.stops;
        } else if (call.name == "ReadMousePosition") {
            ++frame.positionReads;
        } else if (call.name == "ReadMouseButtons") {
            ++frame.buttonReads;
        } else if (call.name == "MakeColor") {
            EXPECT_EQ(call.numbers, (std::vector<int>{255, 255, 255}));
            ++frame.colorsMade;
        } else {
            // Catches calls that are not the scene's to make, such as PresentFrame, which belongs
            // to the loop in RunGame. The check after the loop wants none.
            ++frame.otherCalls;
        }
    }
    EXPECT_EQ(frame.positionReads, 1);
    // The buttons may be read twice in a frame, which is why RunFrame takes a list of successive
    // readings and not a single value.
    EXPECT_LE(frame.buttonReads, 2);
    EXPECT_EQ(frame.otherCalls, 0);
    return frame;
}

Frame RunIdleFrame() {
    return RunFrame(100, 100, {0});
}

Frame RunClick(int x, int y) {
    // The press frame's sums are dropped, though its own checks still run. A click therefore adds
    // two frames to the count.
    RunFrame(x, y, {MouseLeft});
    return RunFrame(x, y, {0});
}

void ExpectFreshScene() {
    // A failed ASSERT returns only from this helper: the test is marked as failed, but its
    // remaining lines still run.
    ASSERT_EQ(sceneFrames.framesRun, 0) << "the scene keeps its state for the whole process: run each test in a "
                                           "process of its own, as ctest does (or pass --gtest_filter)";
}
