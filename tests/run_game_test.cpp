// The program from start to exit: the start-up order, the frame loop, and the exit codes.
#include <gtest/gtest.h>

#include "recording_platform.h"
#include "run_game.h"
#include "scene_frames.h"
#include "title_screen.h"
#include "window.h"

namespace {

// The calls' names in order, frames and all, with the scene's own calls left out.
std::vector<std::string> OuterCalls() {
    std::vector<std::string> names;
    // Taking the calls also empties the record, as RunFrame relies on, so a test can look at one
    // run's calls only once.
    for (const RecordedCall& call : TakeRecordedCalls()) {
        const std::string& n = call.name;
        // These come from the title screen's own drawing, input and sound. PresentFrame and
        // ClearDrawTarget stay in the list, so the edges of each frame still show.
        if (n == "DrawImage" || n == "DrawText" || n == "ReadMousePosition" || n == "ReadMouseButtons" ||
            n == "MakeColor" || n == "PlaySound" || n == "StopSound")
            continue;
        names.push_back(n);
    }
    return names;
}

TEST(RunGame, StartsLoadsRunsFramesUntilClosedAndEnds) {
    ExpectFreshScene();
    ScriptFramesBeforeClose(2);
    EXPECT_EQ(RunGame(), 0);
    // Two frames need three ProcessMessage calls: the third reports the close, and EndPlatform
    // follows with nothing more presented. The exact match also pins the three window settings
    // before StartPlatform and both loads after it.
    EXPECT_EQ(OuterCalls(),
              (std::vector<std::string>{"SetScreenMode", "ChangeWindowMode", "SetWindowCaption", "StartPlatform",
                                        "SelectDrawTarget", "LoadImage", "LoadSound", "ProcessMessage",
                                        "PresentFrame", "ClearDrawTarget", "ProcessMessage", "PresentFrame",
                                        "ClearDrawTarget", "ProcessMessage", "EndPlatform"}));
}

TEST(RunGame, PassesTheScreenModeCaptionAndAssetPaths) {
    ExpectFreshScene();
    ScriptFramesBeforeClose(0);
    RunGame();
    std::vector<RecordedCall> calls = TakeRecordedCalls();
    // Stops the test here if there are too few calls, since the lines below index up to calls[6].
    ASSERT_GE(calls.size(), 7u);
    // The indexes follow the start-up order: 0 to 2 are the window settings, 3 is StartPlatform, 4
    // the draw target, 5 the image and 6 the sound.
    EXPECT_EQ(calls[0].numbers, (std::vector<int>{600, 400, 16, 60}));
    EXPECT_EQ(calls[1].numbers, (std::vector<int>{1}));
    EXPECT_EQ(calls[2].text, "\x83\x49\x83\x8b\x83\x4a\x83\x66\x83\x80(\x8a\x4a\x94\xad\x92\x86)");
    EXPECT_EQ(calls[4].numbers, (std::vector<int>{DrawTargetBack}));
    EXPECT_EQ(calls[5].text, "\x89\xe6\x91\x9c\\orukademuTitleBack01.jpg");
    EXPECT_EQ(calls[6].text, "音楽\\orukademuOP.mp3");
    EXPECT_EQ(calls[6].numbers, (std::vector<int>{3, -1}));
}

TEST(RunGame, UsesTheLoadedHandlesInItsFrames) {
    ExpectFreshScene();
    // The two handles differ, so passing the sound's handle to DrawImage, or the image's to
    // PlaySound, would fail the test.
    ScriptLoadResults(3, 9);
    ScriptFramesBeforeClose(1);
    RunGame();
    bool drew = false, played = false;
    for (const RecordedCall& call : TakeRecordedCalls()) {
        // The flag is assigned, not accumulated, so the last DrawImage decides. Its handle is the
        // third number, after x and y.
        if (call.name == "DrawImage") drew = call.numbers[2] == 3;
        if (call.name == "PlaySound") played = call.numbers[0] == 9;
    }
    EXPECT_TRUE(drew);
    EXPECT_TRUE(played);
}

TEST(RunGame, FailedStartReturnsMinusOneAtOnce) {
    ExpectFreshScene();
    ScriptStartResult(-1);
    // Five frames are on offer, so a loop entered despite the failed start would show up as extra
    // calls in the list.
    ScriptFramesBeforeClose(5);
    EXPECT_EQ(RunGame(), -1);
    // EndPlatform is absent too: a start that failed is not ended.
    EXPECT_EQ(OuterCalls(), (std::vector<std::string>{"SetScreenMode", "ChangeWindowMode", "SetWindowCaption",
                                                      "StartPlatform"}));
}

TEST(RunGame, ClosedBeforeTheFirstFrameDrawsNothing) {
    ExpectFreshScene();
    ScriptFramesBeforeClose(0);
    // Closing at once is still a normal exit, unlike the -1 of a failed start.
    EXPECT_EQ(RunGame(), 0);
    for (const RecordedCall& call : TakeRecordedCalls()) {
        EXPECT_NE(call.name, "DrawImage");
        EXPECT_NE(call.name, "PresentFrame");
    }
}

}  // namespace
