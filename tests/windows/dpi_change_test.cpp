// The window on a monitor of another DPI, under Wine on a desktop of its own: WM_GETDPISCALEDSIZE and
// WM_DPICHANGED as Windows sends them when the window moves to such a monitor. The size it answers is its frame
// at that DPI around the new whole-number scale (lowered to fit the work area), the client area takes that
// scale, the present step and the pointer follow it, and the far corner maps back to the game's. And the window
// opened on a monitor whose DPI is not the system's, as Windows gives it (Wine gives every monitor the system's
// DPI, so the tests' GetDpiForWindow says what Windows would: cmake/windows_tests.cmake wraps it).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/draw_buffers.h"
#include "log.h"
#include "mouse.h"
#include "windows/gdi_present.h"
#include "windows/mouse_win32.h"
#include "windows/win32_window.h"

// The DPI the tests' GetDpiForWindow gives, as Windows gives a window on a monitor of that DPI; 0: Wine's own.
static UINT windowDpi = 0;

extern "C" {
extern decltype(&GetDpiForWindow) __real___imp_GetDpiForWindow;
static UINT WINAPI GetDpiForWindowAsSet(HWND handle) {
    return windowDpi ? windowDpi : __real___imp_GetDpiForWindow(handle);
}
decltype(&GetDpiForWindow) __wrap___imp_GetDpiForWindow = GetDpiForWindowAsSet;
}

namespace {

// Small enough that scale 5 fits the desktop's 1024 x 768 work area.
constexpr int kWidth = 200, kHeight = 100;

struct DpiCase {
    UINT dpi;
    int scale;
};

// 144 rounds up to 2; 960 asks for 10, lowered to 5 by the 1024 x 768 work area.
const DpiCase kDpiCases[] = {{192, 2}, {144, 2}, {288, 3}, {120, 1}, {960, 5}};

std::string NameDpiCase(const testing::TestParamInfo<DpiCase>& info) {
    return "Dpi" + std::to_string(info.param.dpi);
}

// The window's frame at that DPI around a client area of the game's size at that scale.
SIZE MeasureFrameAt(UINT dpi, int scale) {
    const HWND handle = static_cast<HWND>(GetWindowHandle());
    RECT frame = {0, 0, kWidth * scale, kHeight * scale};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(handle, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(handle, GWL_EXSTYLE)), dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

class DpiChange : public testing::TestWithParam<DpiCase> {
protected:
    void SetUp() override {
        logPath_ = "DpiChange" + std::to_string(GetParam().dpi) + ".log";
        ASSERT_EQ(OpenLog(logPath_.c_str()), 0);
        ASSERT_TRUE(StartWindow(kWidth, kHeight, true, L"DPI change"));
        windowStarted_ = true;
        ASSERT_TRUE(StartDrawBuffers(kWidth, kHeight));
        ASSERT_TRUE(StartPresenting(GetWindowHandle(), GetFramePlacement()));
        presenting_ = true;
        StartMouse(GetWindowHandle(), GetFramePlacement());
        RevealWindow();
    }
    void TearDown() override {
        EndMouse();
        if (presenting_) EndPresenting();
        EndDrawBuffers();
        if (windowStarted_) EndWindow();
        CloseLog();
        DeleteFileA(logPath_.c_str());
    }

    static SIZE ClientSize() {
        RECT client = {};
        GetClientRect(static_cast<HWND>(GetWindowHandle()), &client);
        return {client.right, client.bottom};
    }

    // WM_GETDPISCALEDSIZE and WM_DPICHANGED as the system sends them: the new DPI and the window's size as
    // the system would scale it, answered with the window's own, then the new DPI and a rectangle of the
    // answered size at the top left. The answer is the frame at the new DPI around the game at that scale.
    static void ChangeDpi(UINT dpi, int scale) {
        const HWND handle = static_cast<HWND>(GetWindowHandle());
        RECT now;
        ASSERT_TRUE(GetWindowRect(handle, &now));
        const UINT before = GetDpiForWindow(handle);
        SIZE size = {MulDiv(now.right - now.left, dpi, before), MulDiv(now.bottom - now.top, dpi, before)};
        EXPECT_TRUE(SendMessageW(handle, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size)));
        const SIZE wanted = MeasureFrameAt(dpi, scale);
        EXPECT_EQ(size.cx, wanted.cx);
        EXPECT_EQ(size.cy, wanted.cy);
        RECT suggested = {10, 10, 10 + size.cx, 10 + size.cy};
        SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }

    // The pointer as the scene reads it after SetCursorPos: the move reaches the window as messages, which a
    // frame's ProcessMessage hands on before the scene reads; read until it is at (wantedX, wantedY), for up
    // to 5 s of messages.
    static void ReadPointerOnceAt(int wantedX, int wantedY, int* x, int* y) {
        const ULONGLONG end = GetTickCount64() + 5000;
        do {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            ASSERT_EQ(ReadMousePosition(x, y), 0);
            if (*x == wantedX && *y == wantedY) return;
        } while (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) != WAIT_FAILED &&
                 GetTickCount64() < end);
    }

    std::string logPath_;
    bool windowStarted_ = false;
    bool presenting_ = false;
};

TEST_P(DpiChange, ClientAreaPresentAndPointerFollowTheScale) {
    const DpiCase& wanted = GetParam();
    // The desktop's own DPI, 96: the game's size.
    ASSERT_EQ(GetFramePlacement().scale, 1);
    ASSERT_EQ(ClientSize().cx, kWidth);

    ChangeDpi(wanted.dpi, wanted.scale);
    EXPECT_EQ(GetFramePlacement().scale, wanted.scale);
    const SIZE size = ClientSize();
    EXPECT_EQ(size.cx, kWidth * wanted.scale);
    EXPECT_EQ(size.cy, kHeight * wanted.scale);

    // The client area's last pixel is the game's last; the one past it is outside.
    POINT corner = {kWidth * wanted.scale - 1, kHeight * wanted.scale - 1};
    ASSERT_TRUE(ClientToScreen(static_cast<HWND>(GetWindowHandle()), &corner));
    ASSERT_TRUE(SetCursorPos(corner.x, corner.y));
    int x = -1, y = -1;
    ReadPointerOnceAt(kWidth - 1, kHeight - 1, &x, &y);
    EXPECT_EQ(x, kWidth - 1);
    EXPECT_EQ(y, kHeight - 1);
    ASSERT_TRUE(SetCursorPos(corner.x + 1, corner.y + 1));
    ReadPointerOnceAt(kWidth, kHeight, &x, &y);
    EXPECT_EQ(x, kWidth);
    EXPECT_EQ(y, kHeight);

    // And back on a monitor at 96 DPI.
    ChangeDpi(96, 1);
    EXPECT_EQ(GetFramePlacement().scale, 1);
    EXPECT_EQ(ClientSize().cx, kWidth);
    EXPECT_EQ(ClientSize().cy, kHeight);
}

INSTANTIATE_TEST_SUITE_P(Dpis, DpiChange, testing::ValuesIn(kDpiCases), NameDpiCase);

// The window opened on a monitor whose DPI is not the system's (96 here): its scale is that monitor's, and so
// is its frame around the client area.
class OpenOnMonitor : public testing::TestWithParam<DpiCase> {
protected:
    void SetUp() override {
        logPath_ = "OpenOnMonitor" + std::to_string(GetParam().dpi) + ".log";
        ASSERT_EQ(OpenLog(logPath_.c_str()), 0);
        windowDpi = GetParam().dpi;
    }
    void TearDown() override {
        windowDpi = 0;
        EndWindow();
        CloseLog();
        DeleteFileA(logPath_.c_str());
    }
    std::string logPath_;
};

TEST_P(OpenOnMonitor, TakesTheScaleOfThatMonitor) {
    const DpiCase& wanted = GetParam();
    ASSERT_EQ(GetDpiForSystem(), 96u);
    ASSERT_TRUE(StartWindow(kWidth, kHeight, true, L"DPI at start"));
    EXPECT_EQ(GetFramePlacement().scale, wanted.scale);
    RECT frame;
    ASSERT_TRUE(GetWindowRect(static_cast<HWND>(GetWindowHandle()), &frame));
    const SIZE size = MeasureFrameAt(wanted.dpi, wanted.scale);
    EXPECT_EQ(frame.right - frame.left, size.cx);
    EXPECT_EQ(frame.bottom - frame.top, size.cy);
    CloseLog();
    std::ifstream file(logPath_, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string line = "Window scale " + std::to_string(wanted.scale) + " (the monitor's " +
                             std::to_string(wanted.dpi) + " DPI)";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("(the monitor's 96 DPI)"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Dpis, OpenOnMonitor, testing::ValuesIn(kDpiCases), NameDpiCase);

}  // namespace
