// PresentFrame's outline against a system of its own here, whose steps say what they were asked: a frame on
// screen costs only its wait, any other is waited for, shown in the rows that changed and finished, and the first
// frame after a start is logged once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/draw_buffers.h"
#include "core/frame_conversion.h"
#include "core/frame_presenting.h"
#include "core/pictures.h"
#include "image.h"
#include "log.h"
#include "recorded_log.h"
#include "window.h"

namespace {
struct {
    bool presenting = true;
    bool showsBlack = false;
    bool showFails = false;
    std::string calls;
    std::vector<std::string> lines;
} fake;

void Call(const std::string& name) {
    fake.calls += (fake.calls.empty() ? "" : " ") + name;
}
}  // namespace

bool PrepareFrame(bool* showsBlack) {
    Call("prepare");
    *showsBlack = fake.showsBlack;
    return fake.presenting;
}

void WaitForFrameOnScreen() {
    Call("on-screen");
}

void WaitForFrameDue() {
    Call("due");
}

bool ShowBackBuffer(int top, int bottom) {
    Call("show " + std::to_string(top) + "-" + std::to_string(bottom));
    return !fake.showFails;
}

void FinishFrame() {
    Call("finish");
}

void DescribeClockNow(char* text, size_t size) {
    snprintf(text, size, "the test's clock");
}

// Each line as the log writes it, without its time.
void RecordLine(LogEvent event, const std::string& text) {
    if (event == LogEvent::Line) fake.lines.push_back(text);
}

namespace {
TEST(FramePresenting, ShowsWhatChangedSkipsWhatIsOnScreenAndLogsTheFirstFrameOnce) {
    RecordLogWith(RecordLine);
    ASSERT_TRUE(StartDrawBuffers(600, 400));
    SelectDrawTarget(DrawTargetBack);
    const int picture = StorePicture(600, 10, std::vector<uint16_t>(6000, 0x1234));
    struct Step {
        const char* what;
        bool start;        // ForgetFramesShown first, as a system's StartPresenting calls it
        bool frontShown;   // the (black) front buffer shown at the start, noted on screen
        bool presenting, showsBlack, showFails;
        int pictureAt;     // the picture's top row (400: none drawn)
        int returned;
        const char* calls;
        bool logged;       // "First frame shown" logged by this present
    };
    const Step steps[] = {
        {"not presenting", true, false, false, false, false, 400, -1, "prepare", false},
        {"the first frame: shown whole, black as it is", false, false, true, false, false, 400, 0,
         "prepare due show 0-400 finish", true},
        {"the same frame: only its wait", false, false, true, false, false, 400, 0, "prepare on-screen", false},
        {"the picture drawn: its rows alone", false, false, true, false, false, 100, 0,
         "prepare due show 100-110 finish", false},
        {"moved a row, but the show failed", false, false, true, false, true, 101, 0,
         "prepare due show 100-111 finish", false},
        {"the same frame after a failed show: whole again", false, false, true, false, false, 101, 0,
         "prepare due show 0-400 finish", false},
        {"a new start: the same frame shown, and logged as the first", true, false, true, false, false, 101, 0,
         "prepare due show 0-400 finish", true},
        {"a new start, the window black: a black first frame is on screen already, and logged", true, true, true,
         true, false, 400, 0, "prepare on-screen", true},
        {"the window black, but a frame shown since: the picture shown", false, false, true, true, false, 100, 0,
         "prepare due show 100-110 finish", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.start) ForgetFramesShown();
        if (step.frontShown) NoteFrontBufferOnScreen();
        fake.presenting = step.presenting;
        fake.showsBlack = step.showsBlack;
        fake.showFails = step.showFails;
        fake.calls.clear();
        fake.lines.clear();
        ClearDrawTarget();
        if (step.pictureAt < 400) DrawImage(0, step.pictureAt, picture, false);
        EXPECT_EQ(PresentFrame(), step.returned);
        EXPECT_EQ(fake.calls, step.calls);
        EXPECT_EQ(fake.lines, step.logged ? std::vector<std::string>{"First frame shown (the test's clock)"}
                                          : std::vector<std::string>{});
    }
    DeleteAllImages();
    ForgetFramesShown();
    EndDrawBuffers();
}
}  // namespace
