// The core's StartPlatform and EndPlatform against steps that only record their calls, with a log that records
// its lines: the order, a failure at each step and the unwinding from it, a refused copy, the end at once.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/platform_steps.h"
#include "encoding.h"
#include "log.h"
#include "recorded_log.h"
#include "window.h"

namespace {
std::vector<std::string> calls;  // the steps called and the lines logged, in order
std::string failing;  // the start step that fails
const char* displayLost = nullptr;  // what findDisplayLost answers
SingleCopyClaim claim = SingleCopyClaim::Claimed;
bool printCalls = false;  // whether releaseSingleCopy writes the calls to stderr
PlatformSteps steps;

void Record(const std::string& call) { calls.push_back(call); }
bool Start(const char* name) {
    Record(name);
    return failing != name;
}
}  // namespace

// The log's calls among the steps', in order.
void RecordLog(LogEvent event, const std::string& text) {
    switch (event) {
        case LogEvent::Opened: Record("OpenLog " + text); break;
        case LogEvent::Closed: Record("CloseLog"); break;
        case LogEvent::Line: Record("log " + text); break;
    }
}
// The test's captions are ASCII, the same in Shift-JIS and UTF-8.
int ConvertShiftJisToUtf8(const char* text, char* out, size_t outSize) {
    snprintf(out, outSize, "%s", text);
    return static_cast<int>(strlen(out));
}

PlatformSteps MakeSystemSteps() { return steps; }

namespace {
bool refuseCalloc = false;  // whether the core's calloc fails, where the link lets the test say so
}  // namespace
#ifdef ORUKADEMU_WRAPS_CALLOC
// The link (-Wl,--wrap=calloc) sends the core's calloc here, as memory running out would answer it.
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_calloc(size_t count, size_t size) {
    return refuseCalloc ? nullptr : __real_calloc(count, size);
}
#endif

namespace {
PlatformSteps RecordingSteps() {
    PlatformSteps table = {};
    table.prepareProcess = [] { Record("prepareProcess"); };
    table.claimSingleCopy = [](const char* caption, std::string* why) {
        Record(std::string("claimSingleCopy ") + caption);
        if (claim == SingleCopyClaim::Unguarded) *why = "No lock here (none to be had)";
        return claim;
    };
    table.tellCopyRefused = [] { Record("tellCopyRefused"); };
    table.startServices = [] { return Start("startServices"); };
    table.startWindow = [](const ScreenMode& mode, const char* caption) {
        Record("startWindow " + std::to_string(mode.width) + " x " + std::to_string(mode.height) + " " + caption);
        return failing != "startWindow";
    };
    table.startPresenting = [] { return Start("startPresenting"); };
    table.startMouse = [] { Record("startMouse"); };
    // A missing device: the start goes on all the same.
    table.startSound = [] { return Start("startSound") ? 0 : -1; };
    table.startEvents = [] { Record("startEvents"); };
    table.revealWindow = [] { Record("revealWindow"); };
    table.showFrontBuffer = [] { Record("showFrontBuffer"); };
    table.startText = [] { return Start("startText") ? 0 : -1; };
    table.endEvents = [] { Record("endEvents"); };
    table.endText = [] { Record("endText"); };
    table.endSound = [] { Record("endSound"); };
    table.endMouse = [] { Record("endMouse"); };
    table.endPresenting = [] { Record("endPresenting"); };
    table.endWindow = [] { Record("endWindow"); };
    table.endServices = [] { Record("endServices"); };
    // Last before the end at once's exit too: there everything recorded goes to stderr, for the test to match.
    table.releaseSingleCopy = [] {
        Record("releaseSingleCopy");
        if (!printCalls) return;
        std::string all;
        for (const std::string& call : calls) all += call + "|";
        fprintf(stderr, "calls: %s\n", all.c_str());
    };
    table.findDisplayLost = [] { return displayLost; };
    return table;
}

const std::vector<std::string> kStartOrder = {
    "prepareProcess", "claimSingleCopy Test", "OpenLog Log.txt",
    "log Starting \"Test\": 600 x 400, 16 bits, windowed",
    "startServices", "startWindow 600 x 400 Test", "startPresenting", "startMouse", "startSound", "startEvents",
    "revealWindow", "showFrontBuffer", "startText", "log Started"};
const std::vector<std::string> kEndOrder = {
    "log Ending", "endEvents", "endText", "endSound", "endMouse", "endPresenting", "endWindow", "endServices",
    "log Ended", "CloseLog", "releaseSingleCopy"};

// The calls from the first that starts with `from` on.
std::vector<std::string> CallsFrom(const std::string& from) {
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind(from, 0) == 0) return std::vector<std::string>(calls.begin() + i, calls.end());
    }
    return {};
}

class PlatformStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordLogWith(RecordLog);
        calls.clear();
        failing.clear();
        displayLost = nullptr;
        claim = SingleCopyClaim::Claimed;
        steps = RecordingSteps();
        ASSERT_EQ(SetScreenMode(600, 400, 16, 60), 0);
        ASSERT_EQ(SetWindowCaption("Test"), 0);
    }
    void TearDown() override {
        if (IsPlatformRunning()) EndPlatform();
    }
};
}  // namespace

TEST_F(PlatformStartTest, StartsEachStepInOrderAndEndsThemInReverse) {
    ASSERT_EQ(StartPlatform(), 0);
    EXPECT_EQ(calls, kStartOrder);
    EXPECT_TRUE(IsPlatformRunning());
    EXPECT_EQ(StartPlatform(), -1);  // not twice

    calls.clear();
    ASSERT_EQ(EndPlatform(), 0);
    EXPECT_EQ(calls, kEndOrder);
    EXPECT_FALSE(IsPlatformRunning());
    EXPECT_EQ(EndPlatform(), -1);
}

// A step that fails: the ends from its own back to the first, "Start failed" outside the group, the log
// closed, the copy let go. The lines of the steps' group are tabbed in.
TEST_F(PlatformStartTest, UnwindsFromTheStepThatFailed) {
    const struct {
        const char* step;
        std::vector<std::string> unwinding;
    } cases[] = {
        {"startServices", {"startServices", "endServices"}},
        {"startWindow", {"startWindow 600 x 400 Test", "endWindow", "endServices"}},
        {"startPresenting", {"startPresenting", "endPresenting", "endWindow", "endServices"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        calls.clear();
        failing = c.step;
        ASSERT_EQ(StartPlatform(), -1);
        std::vector<std::string> expected = c.unwinding;
        for (const char* call : {"log Start failed", "CloseLog", "releaseSingleCopy"}) expected.push_back(call);
        EXPECT_EQ(CallsFrom(c.unwinding[0]), expected);
        EXPECT_EQ(calls[3], "log Starting \"Test\": 600 x 400, 16 bits, windowed");
        EXPECT_FALSE(IsPlatformRunning());
    }
    // Started again afterwards, as the first time.
    failing.clear();
    calls.clear();
    ASSERT_EQ(StartPlatform(), 0);
    EXPECT_EQ(calls, kStartOrder);
}

// No sound device, no font: the game runs silent or without text, started all the same.
TEST_F(PlatformStartTest, GoesOnWithoutSoundDeviceOrFont) {
    for (const char* step : {"startSound", "startText"}) {
        SCOPED_TRACE(step);
        calls.clear();
        failing = step;
        ASSERT_EQ(StartPlatform(), 0);
        EXPECT_EQ(calls, kStartOrder);
        ASSERT_EQ(EndPlatform(), 0);
    }
}

// No memory for the drawing buffers: said, and unwound from there, on every system.
TEST_F(PlatformStartTest, EndsTheStartWithoutDrawingBuffers) {
#ifndef ORUKADEMU_WRAPS_CALLOC
    GTEST_SKIP() << "this build's link cannot make calloc fail";
#endif
    refuseCalloc = true;
    const int started = StartPlatform();
    refuseCalloc = false;
    ASSERT_EQ(started, -1);
    EXPECT_EQ(CallsFrom("startWindow"),
              (std::vector<std::string>{"startWindow 600 x 400 Test", "log \tNo drawing buffers of 600 x 400",
                                        "endWindow", "endServices", "log Start failed", "CloseLog",
                                        "releaseSingleCopy"}));
    EXPECT_FALSE(IsPlatformRunning());
}

TEST_F(PlatformStartTest, ARefusedCopyTellsItsPlayerAndTouchesNothingElse) {
    claim = SingleCopyClaim::Refused;
    ASSERT_EQ(StartPlatform(), -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepareProcess", "claimSingleCopy Test", "tellCopyRefused"}));
    EXPECT_FALSE(IsPlatformRunning());
}

TEST_F(PlatformStartTest, AnUnguardedCopySaysWhyInTheStartGroup) {
    claim = SingleCopyClaim::Unguarded;
    ASSERT_EQ(StartPlatform(), 0);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.begin() + 6),
              (std::vector<std::string>{"log Starting \"Test\": 600 x 400, 16 bits, windowed",
                                        "log \tNo lock here (none to be had); another copy could start too",
                                        "startServices"}));
}

// A system that leaves entries null: the core's no-ops stand in, and the start and end still log their lines.
TEST_F(PlatformStartTest, StepsLeftOutAreNoOps) {
    steps = PlatformSteps();
    ASSERT_EQ(StartPlatform(), 0);
    ASSERT_EQ(EndPlatform(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"OpenLog Log.txt", kStartOrder[3], "log Started", "log Ending",
                                               "log Ended", "CloseLog"}));
}

#if GTEST_HAS_DEATH_TEST
namespace {
// The calls as the end at once leaves them on stderr, from the one starting with `from`, as a pattern for
// EXPECT_EXIT (on every system's regular expressions: each special character escaped).
std::string ExpectCallsFrom(const std::vector<std::string>& from) {
    std::string pattern = "calls: .*\\|";
    for (const std::string& call : from) {
        for (char c : call + "|") {
            if (strchr(".[](){}*+?|^$\\", c)) pattern += '\\';
            pattern += c;
        }
    }
    return pattern;
}
}  // namespace

// The end at once: its lines, the log finished, the copy let go, exit 255, and no end of any step called (the
// display's connection is gone; other threads may still run).
TEST_F(PlatformStartTest, EndsAtOnceWhenTheDisplayGoesAway) {
    const std::string wentAway = "The display went away (the connection was lost); ending at once";
    // While the window is made: found by findDisplayLost once the step has failed.
    EXPECT_EXIT(
        {
            printCalls = true;
            failing = "startWindow";
            displayLost = "the connection was lost";
            StartPlatform();
        },
        ::testing::ExitedWithCode(kDisplayLostExitCode),
        ExpectCallsFrom(
            {"startWindow 600 x 400 Test", "log \t" + wentAway, "log Start failed", "CloseLog", "releaseSingleCopy"}));
    // From inside a step once the platform runs, its start group open.
    EXPECT_EXIT(
        {
            printCalls = true;
            steps.startSound = []() -> int {
                Record("startSound");
                EndPlatformAtOnce("the connection was lost");
            };
            StartPlatform();
        },
        ::testing::ExitedWithCode(kDisplayLostExitCode),
        ExpectCallsFrom({"startSound", "log \t" + wentAway, "log Ended", "CloseLog", "releaseSingleCopy"}));
    // Once started.
    EXPECT_EXIT(
        {
            printCalls = true;
            StartPlatform();
            EndPlatformAtOnce("the connection was lost");
        },
        ::testing::ExitedWithCode(kDisplayLostExitCode),
        ExpectCallsFrom({"log Started", "log " + wentAway, "log Ended", "CloseLog", "releaseSingleCopy"}));
}
#endif
