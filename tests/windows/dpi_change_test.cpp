// The window on a monitor of another DPI, under Wine on a desktop of its own: WM_DPICHANGED as Windows sends it
// when the window moves to such a monitor. The client area takes the new whole-number scale (lowered to fit
// the work area), the present step and the pointer follow it, and the far corner maps back to the game's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/draw_buffers.h"
#include "log.h"
#include "mouse.h"
#include "windows/gdi_present.h"
#include "windows/mouse_win32.h"
#include "windows/win32_window.h"

namespace {

// Small enough that scale 5 fits the desktop's 1024 x 768 work area.
constexpr int kWidth = 200, kHeight = 100;

struct DpiCase {
    UINT dpi;
    int scale;
};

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
        AttachMouse(GetWindowHandle(), GetFramePlacement());
        RevealWindow();
    }
    void TearDown() override {
        DetachMouse();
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

    // WM_DPICHANGED as the system sends it: the new DPI and a suggested window rectangle at the top left.
    static void ChangeDpi(UINT dpi) {
        RECT suggested = {10, 10, 10 + kWidth, 10 + kHeight};
        SendMessageW(static_cast<HWND>(GetWindowHandle()), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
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

    ChangeDpi(wanted.dpi);
    EXPECT_EQ(GetFramePlacement().scale, wanted.scale);
    const SIZE size = ClientSize();
    EXPECT_EQ(size.cx, kWidth * wanted.scale);
    EXPECT_EQ(size.cy, kHeight * wanted.scale);

    // The client area's last pixel is the game's last; the one past it is outside.
    POINT corner = {kWidth * wanted.scale - 1, kHeight * wanted.scale - 1};
    ASSERT_TRUE(ClientToScreen(static_cast<HWND>(GetWindowHandle()), &corner));
    ASSERT_TRUE(SetCursorPos(corner.x, corner.y));
    int x = -1, y = -1;
    ASSERT_EQ(ReadMousePosition(&x, &y), 0);
    EXPECT_EQ(x, kWidth - 1);
    EXPECT_EQ(y, kHeight - 1);
    ASSERT_TRUE(SetCursorPos(corner.x + 1, corner.y + 1));
    ASSERT_EQ(ReadMousePosition(&x, &y), 0);
    EXPECT_EQ(x, kWidth);
    EXPECT_EQ(y, kHeight);

    // And back on a monitor at 96 DPI.
    ChangeDpi(96);
    EXPECT_EQ(GetFramePlacement().scale, 1);
    EXPECT_EQ(ClientSize().cx, kWidth);
    EXPECT_EQ(ClientSize().cy, kHeight);
}

// 144 rounds up to 2; 960 asks for 10, lowered to 5 by the 1024 x 768 work area.
INSTANTIATE_TEST_SUITE_P(Dpis, DpiChange,
                         testing::Values(DpiCase{192, 2}, DpiCase{144, 2}, DpiCase{288, 3}, DpiCase{120, 1},
                                         DpiCase{960, 5}),
                         [](const testing::TestParamInfo<DpiCase>& info) {
                             return "Dpi" + std::to_string(info.param.dpi);
                         });

}  // namespace
