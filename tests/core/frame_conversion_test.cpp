// The present step's pixel work: recognising the frame on screen, and widening every RGB565 value to 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/frame_conversion.h"

namespace {

TEST(FrameConversion, WidensEveryValueByRepeatingItsTopBits) {
    std::vector<uint16_t> all(65536);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
    std::vector<unsigned char> bytes(all.size() * 4);
    ConvertRgb565ToXrgb8888(all.data(), bytes.data(), all.size());
    std::vector<uint32_t> wide(all.size());
    memcpy(wide.data(), bytes.data(), bytes.size());
    for (uint32_t p = 0; p < 65536; ++p) {
        const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        const uint32_t expected = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
                                  ((b << 3) | (b >> 2));
        ASSERT_EQ(wide[p], expected) << "RGB565 value " << p;
    }
    EXPECT_EQ(wide[0x0000], 0xFF000000u);
    EXPECT_EQ(wide[0xFFFF], 0xFFFFFFFFu);
    EXPECT_EQ(wide[0xF800], 0xFFFF0000u);
}

TEST(FrameConversion, ScalesEveryPixelToABlockOfItsWidenedValue) {
    // A frame of distinct values, odd sizes, rows with padding behind them that must stay untouched.
    const int width = 37, height = 11;
    std::vector<uint16_t> frame(width * height);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    std::vector<uint32_t> widened(frame.size());
    ConvertRgb565ToXrgb8888(frame.data(), widened.data(), frame.size());
    for (int scale : {1, 2, 3, 4}) {
        for (size_t padding : {size_t{0}, size_t{12}}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << padding << " bytes of padding");
            const size_t pitch = static_cast<size_t>(width) * scale * 4 + padding;
            const size_t rows = static_cast<size_t>(height) * scale;
            std::vector<uint32_t> window(pitch / 4 * rows, 0xDEADBEEFu);
            ConvertFrameToXrgb8888(frame.data(), width, height, window.data(), pitch, scale);
            for (size_t y = 0; y < rows; ++y) {
                for (size_t x = 0; x < pitch / 4; ++x) {
                    const uint32_t seen = window[y * (pitch / 4) + x];
                    const uint32_t expected = x < static_cast<size_t>(width) * scale
                                                  ? widened[y / scale * width + x / scale]
                                                  : 0xDEADBEEFu;
                    ASSERT_EQ(seen, expected) << "window pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
}

TEST(FrameConversion, KnowsTheFrameOnScreenUntilAPixelChangesOrItIsForgotten) {
    std::vector<uint16_t> frame(600 * 400, 0x1234);
    ForgetFrameOnScreen();
    EXPECT_FALSE(IsFrameOnScreen(frame.data(), frame.size())) << "nothing is known on screen at first";
    NoteFrameOnScreen(frame.data(), frame.size());
    EXPECT_TRUE(IsFrameOnScreen(frame.data(), frame.size()));
    // The copy is the screen's: drawing into the buffer afterwards does not change it.
    for (size_t at : {size_t{0}, frame.size() / 2, frame.size() - 1}) {
        SCOPED_TRACE(at);
        frame[at] = 0x1235;
        EXPECT_FALSE(IsFrameOnScreen(frame.data(), frame.size()));
        frame[at] = 0x1234;
        EXPECT_TRUE(IsFrameOnScreen(frame.data(), frame.size()));
    }
    EXPECT_FALSE(IsFrameOnScreen(frame.data(), frame.size() - 1)) << "another size is another frame";
    ForgetFrameOnScreen();
    EXPECT_FALSE(IsFrameOnScreen(frame.data(), frame.size()));
}

}  // namespace
