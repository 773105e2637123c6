// Text in the default font, drawn into the offscreen buffer: cells, advances, clipping, colour, the glyph cache.
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "allocation_hooks.h"
#include "core/rgb565.h"
#include "linux/font.h"
#include "offscreen_draw_buffer.h"


namespace {

// The game's texts and a few pieces of them, in Shift-JIS.
constexpr const char* kClickToStart =  // ＣＬＩＣＫ　ＴＯ　ＳＴＡＲＴ
    "\x82\x62\x82\x6b\x82\x68\x82\x62\x82\x6a\x81\x40\x82\x73\x82\x6e\x81\x40\x82\x72\x82\x73\x82\x60\x82\x71\x82\x73";
constexpr const char* kStartReset =  // スタート　　リセット
    "\x83\x58\x83\x5e\x81\x5b\x83\x67\x81\x40\x81\x40\x83\x8a\x83\x5a\x83\x62\x83\x67";
constexpr const char* kGameOver =  // ＧＡＭＥ　ＯＶＥＲ
    "\x82\x66\x82\x60\x82\x6c\x82\x64\x81\x40\x82\x6e\x82\x75\x82\x64\x82\x71";
constexpr const char* kFullWidthC = "\x82\x62";        // Ｃ
constexpr const char* kIdeographicSpace = "\x81\x40";  // 　
constexpr const char* kSo = "\x83\x5c";                // ソ, whose trail byte is a backslash

const uint16_t kBackground = PackRgb565(0, 0, 96);
const uint16_t kWhite = PackRgb565(255, 255, 255);

using Pixels = std::vector<std::pair<int, int>>;

// Every pixel that is not the background, row by row.
Pixels LitPixels() {
    Pixels lit;
    for (int y = 0; y < kOffscreenHeight; ++y)
        for (int x = 0; x < kOffscreenWidth; ++x)
            if (ReadOffscreenPixel(x, y) != kBackground) lit.emplace_back(x, y);
    return lit;
}

// What a draw at (x, y) lights, on a buffer cleared first.
Pixels LitBy(const char* text, int x, int y, uint16_t color = kWhite) {
    FillOffscreen(kBackground);
    EXPECT_EQ(DrawText(x, y, text, color, 0), 0);
    return LitPixels();
}

Pixels Shifted(const Pixels& pixels, int dx, int dy) {
    Pixels moved;
    for (auto [x, y] : pixels) moved.emplace_back(x + dx, y + dy);
    return moved;
}

// Pixels in the order LitPixels gives them: by row, then by column.
Pixels InRowOrder(Pixels pixels) {
    std::sort(pixels.begin(), pixels.end(),
              [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return pixels;
}

// Without the font open (before StartText, after EndText) text draws nothing and fails.
TEST(TextWithoutFontTest, DrawsNothingBeforeStartAndAfterEnd) {
    for (bool startAndEndFirst : {false, true}) {
        if (startAndEndFirst) {
            ASSERT_EQ(StartText(), 0);
            EndText();
        }
        FillOffscreen(kBackground);
        EXPECT_EQ(DrawText(10, 10, kGameOver, kWhite, 0), -1);
        EXPECT_EQ(MeasureText(kGameOver), 0);
        EXPECT_EQ(CountOffscreenPixelsOtherThan(kBackground), 0);
    }
}

class TextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { started = StartText(); }
    static void TearDownTestSuite() { EndText(); }
    void SetUp() override { ASSERT_EQ(started, 0) << "no Japanese face found (fonts-ipafont-gothic)"; }
    static int started;
};
int TextTest::started = -1;

TEST_F(TextTest, FullWidthLetterStaysInItsCellAndTheNextOneStartsSixteenPixelsOn) {
    const Pixels one = LitBy(kFullWidthC, 100, 50);
    ASSERT_FALSE(one.empty());
    for (auto [x, y] : one) {
        EXPECT_TRUE(x >= 100 && x < 116 && y >= 50 && y < 66) << x << "," << y;
    }
    EXPECT_EQ(MeasureText(kFullWidthC), 16);

    // Two of them: the second is the first moved one cell to the right.
    Pixels two = one;
    const Pixels second = Shifted(one, 16, 0);
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(LitBy("\x82\x62\x82\x62", 100, 50), InRowOrder(two));
}

TEST_F(TextTest, SpacesOnlyMoveThePen) {
    const struct {
        const char* space;
        int advance;
    } cases[] = {{kIdeographicSpace, 16}, {" ", 8}};
    const Pixels letterAlone = LitBy(kFullWidthC, 100 + 16, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advance);
        EXPECT_TRUE(LitBy(c.space, 100, 50).empty());
        EXPECT_EQ(MeasureText(c.space), c.advance);
        // A letter after the space sits where the space ends.
        const std::string spaceThenLetter = std::string(c.space) + kFullWidthC;
        EXPECT_EQ(LitBy(spaceThenLetter.c_str(), 100 + 16 - c.advance, 50), letterAlone);
    }
}

TEST_F(TextTest, MeasuresFullWidthAsSixteenAndHalfWidthAsEight) {
    const struct {
        const char* text;
        int width;
    } cases[] = {
        {kClickToStart, 14 * 16},
        {kStartReset, 10 * 16},
        {kGameOver, 9 * 16},
        {"AB1", 3 * 8},
        {"\x82\x62"
         "A",
         16 + 8},
        {kSo, 16},
        {"", 0},
        {"\x80\xa0\xfd", 0},  // bytes that are no character take no room
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeasureText(c.text), c.width) << c.width;
    }
}

TEST_F(TextTest, BytesThatAreNoCharacterDrawNothingAndTakeNoRoom) {
    const Pixels expected = LitBy("\x82\x62\x82\x6b", 100, 50);  // ＣＬ
    ASSERT_FALSE(expected.empty());
    // A lone lead byte at the end, a lead byte before a byte that cannot trail, a byte that leads nothing.
    for (const char* text : {"\x82\x62\x82\x6b\x82", "\x82\x62\x82\x6b\x81", "\x80\x82\x62\xa0\x82\x6b\xfd"}) {
        EXPECT_EQ(LitBy(text, 100, 50), expected);
        EXPECT_EQ(MeasureText(text), 32);
    }
}

TEST_F(TextTest, ClipsAtEveryEdgeOfTheBuffer) {
    // The same text drawn well inside the buffer, as offsets from where it was drawn.
    const Pixels inside = Shifted(LitBy(kClickToStart, 100, 100), -100, -100);
    ASSERT_FALSE(inside.empty());
    const struct {
        int x, y;
        bool partlyVisible;
    } cases[] = {
        {-8, 100, true},       {-400, 100, false},  // left
        {100, -8, true},       {100, -16, false},   // top
        {590, 100, true},      {600, 100, false},   // right
        {100, 392, true},      {100, 400, false},   // bottom
        {-8, -8, true},        {590, 392, true},    // corners
        {-1000, -1000, false}, {5000, 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        Pixels expected;
        for (auto [x, y] : Shifted(inside, c.x, c.y))
            if (x >= 0 && x < kOffscreenWidth && y >= 0 && y < kOffscreenHeight) expected.emplace_back(x, y);
        EXPECT_EQ(expected.empty(), !c.partlyVisible);
        EXPECT_EQ(LitBy(kClickToStart, c.x, c.y), expected);
    }
    // At y = 392 only the buffer's last eight rows are touched.
    for (auto [x, y] : LitBy(kClickToStart, 100, 392)) EXPECT_TRUE(y >= 392 && y < 400) << y;
    // Near either end of int the pen and the rows go past it without overflowing, and nothing is drawn.
    for (auto [x, y] : {std::pair{INT_MAX - 20, 100}, {100, INT_MAX - 5}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX},
                        {INT_MIN + 3, 100}}) {
        SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
        EXPECT_TRUE(LitBy(kClickToStart, x, y).empty());
    }
}

TEST_F(TextTest, DrawsInTheColourGivenAndLeavesOtherPixelsAlone) {
    const Pixels inWhite = LitBy(kStartReset, 50, 50);
    ASSERT_FALSE(inWhite.empty());
    for (uint16_t color :
         {PackRgb565(255, 0, 0), PackRgb565(0, 255, 0), static_cast<uint16_t>(0x0001), static_cast<uint16_t>(0xFFFF)}) {
        SCOPED_TRACE(color);
        EXPECT_EQ(LitBy(kStartReset, 50, 50, color), inWhite);
        for (auto [x, y] : inWhite) ASSERT_EQ(ReadOffscreenPixel(x, y), color);
    }
}

TEST_F(TextTest, SteadyFramesAllocateNothing) {
    // Characters never drawn before are rasterised (and kept) on first use.
    long before = allocationCount.load();
    LitBy("\x88\x9f\x8a\xbf", 10, 10);  // 亜漢
    EXPECT_GT(allocationCount.load(), before);

    for (const char* text : {kClickToStart, kStartReset, kGameOver}) DrawText(200, 200, text, kWhite, 0);
    before = allocationCount.load();
    for (int frame = 0; frame < 3; ++frame) {
        for (const char* text : {kClickToStart, kStartReset, kGameOver}) {
            EXPECT_EQ(DrawText(200, 200, text, kWhite, 0), 0);
            EXPECT_GT(MeasureText(text), 0);
        }
    }
    EXPECT_EQ(allocationCount.load(), before);
}

TEST_F(TextTest, TextsDrawnAgainLightTheSamePixelsAfterManyOthersHaveTakenTheirRoom) {
    const char* texts[] = {kClickToStart, kStartReset, kGameOver, kSo};
    std::vector<Pixels> first;
    for (const char* text : texts) first.push_back(LitBy(text, 37, 41));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Forty other texts, more than are kept laid out: each of the four is laid out anew in turn.
        for (int other = 0; other < 40; ++other) {
            const std::string text = std::string(kFullWidthC) + std::to_string(other * 31 + round);
            EXPECT_EQ(DrawText(100, 50, text.c_str(), kWhite, 0), 0);
        }
        for (size_t i = 0; i < std::size(texts); ++i) {
            EXPECT_EQ(LitBy(texts[i], 37, 41), first[i]);
            EXPECT_EQ(LitBy(texts[i], 37, 41), first[i]) << "drawn from the texts kept";
        }
    }
}

TEST_F(TextTest, NullTextFails) {
    FillOffscreen(kBackground);
    EXPECT_EQ(DrawText(10, 10, nullptr, kWhite, 0), -1);
    EXPECT_EQ(MeasureText(nullptr), 0);
    EXPECT_EQ(CountOffscreenPixelsOtherThan(kBackground), 0);
}

}  // namespace
