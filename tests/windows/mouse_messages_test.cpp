// The pointer followed from the window's messages, under Wine on a desktop of its own: the messages sent to the
// window as the system sends them, and the system's own answers (GetCursorPos, GetAsyncKeyState,
// TrackMouseEvent, and the clock, GetTickCount64) given by the test and counted, wrapped at the link
// (cmake/windows_tests.cmake): while the messages tell every change, a reading asks nothing; where they cannot,
// the next reading asks, and reads what the system says, unclamped; outside, it asks again after raw input,
// and for the position every quarter of a second without.
#include <windows.h>

#include <gtest/gtest.h>

#include "log.h"
#include "mouse.h"
#include "windows/mouse_win32.h"
#include "windows/win32_window.h"

// The system's answers as the test sets them, and how often the mouse asked.
static POINT pointerOnScreen = {};
static bool leftHeld = false;
static int asked = 0;  // GetCursorPos's calls
static ULONGLONG now = 1000000;  // the clock, in milliseconds

extern "C" {
static BOOL WINAPI GetCursorPosAsSet(POINT* point) {
    ++asked;
    *point = pointerOnScreen;
    return TRUE;
}
static SHORT WINAPI GetAsyncKeyStateAsSet(int key) {
    return key == VK_LBUTTON && leftHeld ? static_cast<SHORT>(0x8000) : 0;
}
// The real one would post WM_MOUSELEAVE at once: the desktop's pointer is not where the test says.
static BOOL WINAPI TrackMouseEventAsked(TRACKMOUSEEVENT*) {
    return TRUE;
}
static ULONGLONG WINAPI GetTickCount64AsSet() {
    return now;
}
decltype(&GetCursorPos) __wrap___imp_GetCursorPos = GetCursorPosAsSet;
decltype(&GetTickCount64) __wrap___imp_GetTickCount64 = GetTickCount64AsSet;
decltype(&GetAsyncKeyState) __wrap___imp_GetAsyncKeyState = GetAsyncKeyStateAsSet;
decltype(&TrackMouseEvent) __wrap___imp_TrackMouseEvent = TrackMouseEventAsked;
}

namespace {

constexpr int kWidth = 600, kHeight = 400;
constexpr ULONGLONG kQuarterSecond = 250;

HWND Window() {
    return static_cast<HWND>(GetWindowHandle());
}

void Send(UINT message, WPARAM keys, int x, int y) {
    SendMessageW(Window(), message, keys, MAKELPARAM(x, y));
}

// The system's pointer at that client-area pixel, the left button held or not.
void SetPointer(int x, int y, bool held) {
    pointerOnScreen = {x, y};
    ClientToScreen(Window(), &pointerOnScreen);
    leftHeld = held;
}

struct Reading {
    int x, y, buttons;
};

Reading Read() {
    Reading reading = {-1, -1, -1};
    EXPECT_EQ(ReadMousePosition(&reading.x, &reading.y), 0);
    reading.buttons = ReadMouseButtons();
    return reading;
}

void ExpectReading(const Reading& reading, int x, int y, int buttons) {
    EXPECT_EQ(reading.x, x);
    EXPECT_EQ(reading.y, y);
    EXPECT_EQ(reading.buttons, buttons);
}

class MouseMessages : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(OpenLog("MouseMessages.log"), 0);
        ASSERT_TRUE(StartWindow(kWidth, kHeight, true, L"Mouse messages"));
        StartMouse(GetWindowHandle(), GetFramePlacement());
        // At the start the system is asked, and the pointer over the window with no button is followed.
        SetPointer(100, 100, false);
        asked = 0;
        ExpectReading(Read(), 100, 100, 0);
        ASSERT_EQ(asked, 1);
        asked = 0;
    }
    void TearDown() override {
        EndMouse();
        EndWindow();
        CloseLog();
        DeleteFileA("MouseMessages.log");
    }
};

TEST_F(MouseMessages, MovesAndPressesOverTheWindowAreReadWithoutAsking) {
    SetPointer(5, 5, false);  // what a reading asking the system would see instead
    Send(WM_MOUSEMOVE, 0, kWidth - 1, kHeight - 1);
    ExpectReading(Read(), kWidth - 1, kHeight - 1, 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 300, 200);
    ExpectReading(Read(), 300, 200, MouseLeft);
    EXPECT_EQ(GetCapture(), Window());
    Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 300, 200);
    ExpectReading(Read(), 300, 200, MouseLeft | MouseRight);
    EXPECT_EQ(asked, 0);
}

TEST_F(MouseMessages, APressHeldOutsideIsFollowedUntilItsReleaseThenAskedWhileOutside) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 300, 200);
    // Captured, the window gets the moves outside its client area, and the release there.
    Send(WM_MOUSEMOVE, MK_LBUTTON, 700, -20);
    ExpectReading(Read(), 700, -20, MouseLeft);
    EXPECT_EQ(asked, 0);
    Send(WM_LBUTTONUP, 0, 700, -20);
    EXPECT_EQ(GetCapture(), nullptr);
    SetPointer(kWidth, 200, false);
    ExpectReading(Read(), kWidth, 200, 0);
    EXPECT_EQ(asked, 1);
    // Outside, asked again after the mouse's raw input (a move or a press anywhere), and every quarter second.
    SetPointer(kWidth + 1, 200, true);
    now += 249;
    ExpectReading(Read(), kWidth, 200, 0);
    EXPECT_EQ(asked, 1);
    SendMessageW(Window(), WM_INPUT, RIM_INPUT, 0);
    ExpectReading(Read(), kWidth + 1, 200, MouseLeft);
    EXPECT_EQ(asked, 2);
    // The position every quarter second; the buttons only after raw input (a press makes it).
    SetPointer(kWidth, 200, false);
    ExpectReading(Read(), kWidth + 1, 200, MouseLeft);
    now += kQuarterSecond;
    ExpectReading(Read(), kWidth, 200, MouseLeft);
    EXPECT_EQ(asked, 3);
    SendMessageW(Window(), WM_INPUT, RIM_INPUT, 0);
    ExpectReading(Read(), kWidth, 200, 0);
    EXPECT_EQ(asked, 4);
    // Back over the client area: followed again.
    Send(WM_MOUSEMOVE, 0, kWidth - 1, 200);
    ExpectReading(Read(), kWidth - 1, 200, 0);
    EXPECT_EQ(asked, 4);
}

// What the messages cannot follow: after it, the next reading asks the system.
struct Untold {
    const char* name;
    void (*happen)();
    int movedRight;  // the window moves this far right under the pointer
};

const Untold kUntold[] = {
    {"Left", [] { Send(WM_MOUSELEAVE, 0, 0, 0); }, 0},
    {"Deactivated", [] { SendMessageW(Window(), WM_ACTIVATE, WA_INACTIVE, 0); }, 0},
    {"FocusLost", [] { SendMessageW(Window(), WM_KILLFOCUS, 0, 0); }, 0},
    {"CaptureTaken",
     [] {
         Send(WM_LBUTTONDOWN, MK_LBUTTON, 300, 200);
         ReleaseCapture();  // as another window taking it, or the system's menu, ends ours
     },
     0},
    {"WindowMovedUnderThePointer",
     [] {
         RECT frame;
         GetWindowRect(Window(), &frame);
         SetWindowPos(Window(), nullptr, frame.left + 200, frame.top, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
     },
     200},
};

class MouseUntold : public MouseMessages, public testing::WithParamInterface<Untold> {};

TEST_P(MouseUntold, TheNextReadingAsksAndReadsThePastEdgePixelUnclamped) {
    const Untold& untold = GetParam();
    // Where the pointer is as the system tells it: after the move, the pixel past the bottom-right corner.
    SetPointer(kWidth + untold.movedRight, kHeight, true);
    untold.happen();
    ExpectReading(Read(), kWidth, kHeight, MouseLeft);
    EXPECT_EQ(asked, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseUntold, testing::ValuesIn(kUntold),
                         [](const testing::TestParamInfo<Untold>& info) { return std::string(info.param.name); });

}  // namespace
