// The present step full screen, under Wine: what WM_PAINT paints into the whole client area, read back from a
// bitmap of its size that was white before. The frame at its place, each pixel an N x N block of its colour,
// and black all around it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/draw_buffers.h"
#include "log.h"
#include "windows/gdi_present.h"

namespace {

constexpr int kClientWidth = 40, kClientHeight = 30;
constexpr int kFrameWidth = 8, kFrameHeight = 6;

// A colour of its own for each pixel of the frame.
uint16_t PatternPixel(int x, int y) {
    return static_cast<uint16_t>(((x * 3 + 1) << 11) | ((y * 9 + 2) << 5) | (x + y * kFrameWidth) % 32);
}

// A 32-bit pixel as RGB565: the top bits of each channel, whichever way GDI widened them.
uint16_t NarrowPixel(uint32_t xrgb) {
    return static_cast<uint16_t>((((xrgb >> 16) & 0xF8) << 8) | (((xrgb >> 8) & 0xFC) << 3) | ((xrgb & 0xF8) >> 3));
}

class FullScreenPresent : public testing::TestWithParam<FramePlacement> {
protected:
    void SetUp() override {
        logPath_ = "FullScreenPresent" + std::to_string(GetParam().scale) + ".log";
        ASSERT_EQ(OpenLog(logPath_.c_str()), 0);
        window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, kClientWidth, kClientHeight, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        RECT client;
        ASSERT_TRUE(GetClientRect(window_, &client));
        ASSERT_EQ(client.right, kClientWidth);
        ASSERT_EQ(client.bottom, kClientHeight);
        ASSERT_TRUE(StartDrawBuffers(kFrameWidth, kFrameHeight));
        const DrawBuffer front = GetDrawBuffer();
        for (int y = 0; y < kFrameHeight; ++y) {
            for (int x = 0; x < kFrameWidth; ++x) front.pixels[y * front.pitch + x] = PatternPixel(x, y);
        }
        ASSERT_TRUE(StartPresenting(window_, GetParam()));
        presenting_ = true;
    }
    void TearDown() override {
        if (presenting_) EndPresenting();
        EndDrawBuffers();
        if (window_) DestroyWindow(window_);
        CloseLog();
        DeleteFileA(logPath_.c_str());
    }

    HWND window_ = nullptr;
    bool presenting_ = false;
    std::string logPath_;
};

TEST_P(FullScreenPresent, PaintsTheFrameAtItsPlaceAndScaleAndBlackAroundIt) {
    const FramePlacement at = GetParam();
    ShowFrontBuffer();

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kClientWidth;
    info.bmiHeader.biHeight = -kClientHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    uint32_t* pixels = static_cast<uint32_t*>(bits);
    memset(pixels, 0xFF, sizeof(uint32_t) * kClientWidth * kClientHeight);

    RepaintWindow(dc);
    GdiFlush();

    int wrong = 0;
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            const int frameX = x - at.left, frameY = y - at.top;
            const bool inside = frameX >= 0 && frameY >= 0 && frameX < kFrameWidth * at.scale &&
                                frameY < kFrameHeight * at.scale;
            const uint32_t seen = pixels[y * kClientWidth + x] & 0xFFFFFF;
            const bool right = inside ? NarrowPixel(seen) == PatternPixel(frameX / at.scale, frameY / at.scale)
                                      : seen == 0;
            if (!right && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << (inside ? "in" : "around") << " the frame: "
                              << std::hex << seen;
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// At scale 1 through SetDIBitsToDevice, at 2 to 4 through StretchDIBits; each centred in the client area.
INSTANTIATE_TEST_SUITE_P(Placements, FullScreenPresent,
                         testing::Values(FramePlacement{1, 16, 12}, FramePlacement{2, 12, 9},
                                         FramePlacement{3, 8, 6}, FramePlacement{4, 4, 3}),
                         [](const testing::TestParamInfo<FramePlacement>& param) {
                             return "Scale" + std::to_string(param.param.scale);
                         });

}  // namespace
