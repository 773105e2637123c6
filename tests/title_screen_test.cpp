// The title screen frame by frame: scroll-in, music, blink, clicks, menu, game over.
#include <gtest/gtest.h>

#include "mouse.h"
#include "scene_frames.h"
#include "title_screen.h"

namespace {

// These tests drive the title scene through whole frames and check what each one drew, played,
// stopped and read, returned as a Frame. The scene keeps its state between frames, so the order
// and number of runs matter: 400 scroll-in frames come before the prompt, a click leads to the
// menu, and the menu leads to game over or back to the scroll-in. Fixture helpers take the scene
// to a given point, and each test then counts frames from there.
const std::string kPrompt = "ＣＬＩＣＫ　ＴＯ　ＳＴＡＲＴ";
const std::string kMenu = "スタート　　リセット";
const std::string kGameOver = "ＧＡＭＥ　ＯＶＥＲ";

constexpr int kImage = 5;
constexpr int kMusic = 7;

class TitleScreen : public ::testing::Test {
protected:
    // The two handles live outside the fixture and differ, so drawing with the music's handle
    // would fail the image check. A test may overwrite them before its first frame.
    void SetUp() override {
        ExpectFreshScene();
        titleBackImage = kImage;
        openingMusic = kMusic;
    }

    // Cuts the scroll-in short with a click: the scene is then in its first prompt frame.
    static void ClickThroughScrollIn() {
        RunIdleFrame();
        RunClick(100, 100);
    }

    // Returns with the menu's first frame already run. The return type has to be void because
    // ASSERT_EQ leaves the function with a bare return.
    static void ReachMenu() {
        ClickThroughScrollIn();
        Frame menu = RunClick(100, 100);
        ASSERT_EQ(menu.text, kMenu);
    }

    // Empty text is the hidden half of the blink. Any other text counts as shown, even when its
    // content, place or colour fails a check, and EXPECT is used because ASSERT cannot return from
    // a bool function.
    static bool PromptShown(const Frame& frame) {
        if (frame.text.empty()) return false;
        EXPECT_EQ(frame.text, kPrompt);
        EXPECT_EQ(frame.textX, 200);
        EXPECT_EQ(frame.textY, 240);
        EXPECT_EQ(frame.textColor, kRecordedWhite);
        return true;
    }
};

TEST_F(TitleScreen, ScrollInRisesOnePixelAFrameWhileTheMusicPlays) {
    int colorsMade = 0;
    for (int frame = 1; frame <= 400; ++frame) {
        Frame f = RunIdleFrame();
        colorsMade += f.colorsMade;
        // Frame 1 draws at 400 and frame 400 at 1, so 0 is first reached in the 401st frame, which
        // belongs to the prompt.
        ASSERT_EQ(f.imageY, 401 - frame) << "frame " << frame;
        ASSERT_EQ(f.imageHandle, kImage);
        ASSERT_EQ(f.plays, frame == 1 ? 1 : 0) << "frame " << frame;
        ASSERT_EQ(f.stops, 0) << "frame " << frame;
        ASSERT_TRUE(f.text.empty()) << "frame " << frame;
    }
    Frame prompt = RunIdleFrame();
    EXPECT_EQ(prompt.imageY, 0);
    EXPECT_EQ(prompt.stops, 1) << "the music stops in the first prompt frame";
    EXPECT_EQ(prompt.plays, 0);
    EXPECT_FALSE(PromptShown(prompt)) << "the prompt starts hidden";
    for (int frame = 0; frame < 200; ++frame) colorsMade += RunIdleFrame().colorsMade;
    EXPECT_EQ(colorsMade, 1) << "the text colour is made once, in the first frame";
}

TEST_F(TitleScreen, PromptBlinks25FramesOffThen26On) {
    // Uses up the scroll-in exactly, so the first character of the pattern is the first prompt
    // frame. One frame more or fewer would shift every period.
    for (int frame = 0; frame < 400; ++frame) RunIdleFrame();
    std::string pattern;
    for (int frame = 0; frame < 3 * 51; ++frame) {
        Frame f = RunIdleFrame();
        ASSERT_EQ(f.imageY, 0);
        ASSERT_EQ(f.stops, 1) << "stopped every prompt frame";
        pattern += PromptShown(f) ? '#' : '.';
    }
    const std::string period = std::string(25, '.') + std::string(26, '#');
    EXPECT_EQ(pattern, period + period + period);
}

TEST_F(TitleScreen, ClickDuringScrollInJumpsToTheTopAndStopsTheMusic) {
    for (int frame = 0; frame < 10; ++frame) RunIdleFrame();
    // Ten frames leave the picture at 391 and the press frame still moves it to 390. Without the
    // click the release frame would draw 389, so 0 can only come from the jump.
    Frame press = RunFrame(300, 200, {MouseLeft});
    EXPECT_EQ(press.imageY, 390) << "a press alone is no click";
    Frame release = RunFrame(300, 200, {0});
    EXPECT_EQ(release.imageY, 0);
    EXPECT_EQ(release.stops, 1);
    EXPECT_EQ(release.plays, 0);
    EXPECT_FALSE(PromptShown(release));
}

TEST_F(TitleScreen, PressAndReleaseBetweenTheTwoButtonReadingsOfOneFrameIsAClick) {
    RunIdleFrame();
    // The list gives the button readings in order within one frame: down, then up. This is the
    // second frame, which would draw at 399 if the pair were missed.
    Frame f = RunFrame(300, 200, {MouseLeft, 0});
    EXPECT_EQ(f.buttonReads, 2);
    EXPECT_EQ(f.imageY, 0);
    EXPECT_EQ(f.stops, 1);
}

TEST_F(TitleScreen, ClickOnThePromptShowsTheMenuOverThePicture) {
    ClickThroughScrollIn();
    Frame press = RunFrame(100, 100, {MouseLeft});
    EXPECT_FALSE(PromptShown(press));
    // The release frame itself shows the menu, yet still stops the music once as a prompt frame
    // does.
    Frame menu = RunFrame(100, 100, {0});
    EXPECT_EQ(menu.imageY, 0);
    EXPECT_EQ(menu.text, kMenu);
    EXPECT_EQ(menu.textX, 200);
    EXPECT_EQ(menu.textY, 350);
    EXPECT_EQ(menu.textColor, kRecordedWhite);
    EXPECT_EQ(menu.stops, 1);
    // A hundred frames span more than one 51-frame blink period, so a menu that blinked would be
    // caught.
    for (int frame = 0; frame < 100; ++frame) ASSERT_EQ(RunIdleFrame().text, kMenu);
}

// Where a click lands on the menu line decides what happens; its y plays no part.
struct MenuClick {
    int x;
    int y;
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* outcome;  // "start", "reset" or "nothing"
};

// TitleScreen already derives from Test, so only the parameter interface is added. The separate
// class lets TEST_P use the same helpers while TEST_F keeps the plain fixture.
class TitleScreenMenu : public TitleScreen, public ::testing::WithParamInterface<MenuClick> {};

TEST_P(TitleScreenMenu, ClickChoosesByHalf) {
    const MenuClick click = GetParam();
    ReachMenu();
    // This is the release frame, where the choice takes effect. The frame after it shows whether
    // the new state lasts or moves on.
    Frame chosen = RunClick(click.x, click.y);
    Frame next = RunIdleFrame();
    const std::string outcome = click.outcome;
    if (outcome == "start") {
        for (const Frame& f : {chosen, next}) {
            EXPECT_EQ(f.imageY, kNotDrawn) << "game over shows no picture, from its first frame";
            EXPECT_EQ(f.text, kGameOver);
            EXPECT_EQ(f.textX, 230);
            EXPECT_EQ(f.textY, 200);
            EXPECT_EQ(f.plays + f.stops, 0);
        }
    } else if (outcome == "reset") {
        EXPECT_EQ(chosen.imageY, 400) << "the reset frame already draws the picture at the bottom";
        EXPECT_EQ(chosen.plays, 1) << "and starts the music again";
        EXPECT_TRUE(chosen.text.empty());
        EXPECT_EQ(next.imageY, 399);
        EXPECT_EQ(next.plays, 0);
    } else {
        EXPECT_EQ(chosen.imageY, 0);
        EXPECT_EQ(chosen.text, kMenu);
        EXPECT_EQ(next.text, kMenu);
    }
}

// The values sit on both sides of each border: 299 starts and 300 resets, 599 resets and 600 does
// nothing. A click at x 600 still lies inside the click area, so it is a real click that hits
// neither half.
INSTANTIATE_TEST_SUITE_P(Halves, TitleScreenMenu,
                         ::testing::Values(MenuClick{0, 200, "start"}, MenuClick{299, 0, "start"},
                                           MenuClick{299, 400, "start"}, MenuClick{300, 200, "reset"},
                                           MenuClick{599, 400, "reset"}, MenuClick{600, 200, "nothing"},
                                           MenuClick{600, 0, "nothing"}),
                         [](const ::testing::TestParamInfo<MenuClick>& info) {
                             // Both coordinates are needed for unique names, since x 299 and x 600
                             // each occur twice; the first case becomes start_at_x0_y200.
                             return std::string(info.param.outcome) + "_at_x" + std::to_string(info.param.x) +
                                    "_y" + std::to_string(info.param.y);
                         });

TEST_F(TitleScreen, ClicksInGameOverChangeNothing) {
    ReachMenu();
    RunClick(100, 100);
    for (int x : {0, 100, 299, 300, 450, 600}) {
        Frame f = RunClick(x, 200);
        EXPECT_EQ(f.imageY, kNotDrawn);
        EXPECT_EQ(f.text, kGameOver);
        EXPECT_EQ(f.plays + f.stops, 0);
    }
}

TEST_F(TitleScreen, PressInsideReleasedOutsideCountsOnlyOnceBackInside) {
    RunIdleFrame();
    RunFrame(100, 100, {MouseLeft});
    // Dragged out, released out there, and left a while: the latch waits.
    RunFrame(700, 100, {MouseLeft});
    for (int frame = 0; frame < 5; ++frame) {
        Frame outside = RunFrame(700, 100, {0});
        // The scroll goes on meanwhile, from 397 down to 393 in these five frames, so 0 could only
        // mean a click.
        ASSERT_NE(outside.imageY, 0) << "no click while the pointer is outside";
    }
    // Would draw at 392 if the waiting press had been dropped.
    Frame back = RunFrame(100, 100, {0});
    EXPECT_EQ(back.imageY, 0) << "the first frame back inside with the button up is the click";
    EXPECT_EQ(back.stops, 1);
}

TEST_F(TitleScreen, ClickAreaIncludesItsFarEdges) {
    // Press and release at each point; only those inside 0..600 x 0..400 count.
    struct Point {
        int x, y;
        bool inside;
    };
    // The inside point has to come last: its click ends the scroll-in, and from then on the
    // picture stays at 0 whatever is clicked. The ten frames of five clicks are far too few to
    // scroll there.
    const Point points[] = {{-1, 200, false}, {300, -1, false}, {601, 200, false}, {300, 401, false},
                            {600, 400, true}};
    for (const Point& p : points) {
        Frame f = RunClick(p.x, p.y);
        EXPECT_EQ(f.imageY == 0, p.inside) << "at (" << p.x << ", " << p.y << ")";
    }
}

TEST_F(TitleScreen, PressOutsideReleasedInsideIsNoClick) {
    RunIdleFrame();
    // Only a reading of the button down with the pointer inside starts a click.
    RunFrame(-5, 100, {MouseLeft});
    RunFrame(-5, 100, {MouseLeft});
    Frame release = RunFrame(100, 100, {0});
    EXPECT_NE(release.imageY, 0);
    EXPECT_EQ(release.stops, 0);
}

TEST_F(TitleScreen, ResetReplaysTheOpeningAndKeepsTheBlinkPhase) {
    for (int frame = 0; frame < 400; ++frame) RunIdleFrame();
    // 20 prompt frames, then a click whose press frame is the 21st.
    for (int frame = 0; frame < 20; ++frame) RunIdleFrame();
    // The release frame shows the menu instead of the prompt and does not advance the blink count,
    // so 21 of the 25 hidden frames are used up.
    ASSERT_EQ(RunClick(100, 100).text, kMenu);
    Frame reset = RunClick(450, 300);
    ASSERT_EQ(reset.imageY, 400);
    ASSERT_EQ(reset.plays, 1);
    for (int frame = 399; frame >= 1; --frame) {
        Frame f = RunIdleFrame();
        ASSERT_EQ(f.imageY, frame);
        ASSERT_EQ(f.plays + f.stops, 0);
    }
    // Back at the prompt, the count goes on from 22: four more hidden frames, then shown.
    std::string pattern;
    for (int frame = 0; frame < 6; ++frame) pattern += PromptShown(RunIdleFrame()) ? '#' : '.';
    // A count restarted by the reset would give six hidden frames here.
    EXPECT_EQ(pattern, "....##");
}

TEST_F(TitleScreen, MissingAssetsAreStillDrawnAndPlayedByHandle) {
    // Overrides the handle from SetUp before the first frame. The scene has to pass -1 on as it is
    // rather than skip the call.
    titleBackImage = -1;
    openingMusic = -1;
    Frame first = RunIdleFrame();
    EXPECT_EQ(first.imageHandle, -1);
    EXPECT_EQ(first.plays, 1);
}

TEST_F(TitleScreen, TextsAreShiftJis) {
    ReachMenu();
    Frame over = RunClick(0, 0);
    // The bytes are spelled out so that the check does not depend on how this source's own
    // literals are encoded. Nine characters of two bytes each make 18 bytes.
    EXPECT_EQ(over.text, "\x82\x66\x82\x60\x82\x6c\x82\x64\x81\x40\x82\x6e\x82\x75\x82\x64\x82\x71");
}

}  // namespace
