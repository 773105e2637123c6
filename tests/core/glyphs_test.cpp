// Texts drawn through the glyph cache with a made-up decoder and rasteriser that count their calls: a text
// drawn again is neither decoded nor rasterised again, and its pixels are those of its glyphs drawn one by
// one, whether it came from the texts kept, was laid out anew after they were all taken, or is too long to
// keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/draw_buffers.h"
#include "core/glyphs.h"
#include "window.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 64;
constexpr int kBaseline = 12;
constexpr uint16_t kColor = 0xF81F;

int decodes = 0;
int rasterised = 0;

// One byte a character, its value the code point; byte 1 is no character.
int DecodeBytes(const char* text, long* codePoint) {
    ++decodes;
    const unsigned char byte = static_cast<unsigned char>(*text);
    if (byte == 0) {
        *codePoint = -1;
        return 0;
    }
    *codePoint = byte == 1 ? -1 : byte;
    return 1;
}

// The same, counted apart: another system's decoder.
int decodesOther = 0;
int DecodeBytesOther(const char* text, long* codePoint) {
    ++decodesOther;
    --decodes;
    return DecodeBytes(text, codePoint);
}

// A glyph of its own for each code point: its bits, size, place and advance all follow from it. A space has
// no bits.
Glyph MakeGlyph(long codePoint) {
    if (codePoint == ' ') return MakeSemiBoldGlyph(nullptr, 0, 0, 0, 0, 0, 5);
    const int width = 3 + codePoint % 5, rows = 6 + codePoint % 7, pitch = 1;
    std::vector<unsigned char> bits(static_cast<size_t>(rows) * pitch);
    for (int row = 0; row < rows; ++row) bits[row] = static_cast<unsigned char>((codePoint * 37 + row * 53) & 0xFF);
    return MakeSemiBoldGlyph(bits.data(), width, rows, pitch, static_cast<int>(codePoint % 3) - 1,
                             10 - static_cast<int>(codePoint % 4), 4 + static_cast<int>(codePoint % 6));
}

Glyph CountedGlyph(long codePoint) {
    ++rasterised;
    return MakeGlyph(codePoint);
}

std::vector<uint16_t> Pixels() {
    const DrawBuffer buffer = GetDrawBuffer();
    return std::vector<uint16_t>(buffer.pixels, buffer.pixels + static_cast<size_t>(buffer.width) * buffer.height);
}

void ClearPixels() {
    const DrawBuffer buffer = GetDrawBuffer();
    std::memset(buffer.pixels, 0, static_cast<size_t>(buffer.width) * buffer.height * sizeof(uint16_t));
}

// What the text should light: each character's glyph drawn by itself where the pen stands.
std::vector<uint16_t> Expected(const std::string& text, long long x, long long y) {
    ClearPixels();
    long long pen = x;
    for (unsigned char byte : text) {
        if (byte == 1) continue;
        const Glyph glyph = MakeGlyph(byte);
        DrawGlyph(glyph, pen, y, kBaseline, kColor);
        pen += glyph.advance;
    }
    return Pixels();
}

int ExpectedWidth(const std::string& text) {
    int width = 0;
    for (unsigned char byte : text)
        if (byte != 1) width += MakeGlyph(byte).advance;
    return width;
}

std::vector<uint16_t> Drawn(const std::string& text, long long x, long long y,
                            DecodeCharacter decode = DecodeBytes) {
    ClearPixels();
    DrawGlyphText(x, y, text.c_str(), kBaseline, kColor, decode, CountedGlyph);
    return Pixels();
}

// The counts a draw or measure added.
struct Calls {
    int decodes, rasterised;
};
template <typename Action>
Calls Count(Action action) {
    const int d = decodes, r = rasterised;
    action();
    return Calls{decodes - d, rasterised - r};
}

class GlyphsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartDrawBuffers(kWidth, kHeight));
        SelectDrawTarget(DrawTargetBack);
        ClearGlyphCache(64);
    }
    void TearDown() override {
        ClearGlyphCache(0);
        EndDrawBuffers();
    }
};

TEST_F(GlyphsTest, ATextDrawnAgainIsNeitherDecodedNorRasterisedAndLightsTheSamePixels) {
    const std::string text = "Orca dem\x01" "a";
    const Calls first = Count([&] { EXPECT_EQ(Drawn(text, 10, 20), Expected(text, 10, 20)); });
    EXPECT_GT(first.decodes, 0);
    EXPECT_EQ(first.rasterised, 8);  // O r c a ' ' d e m; the second 'a' is the first's glyph
    // Elsewhere, in another colour, measured: from the text kept.
    const struct {
        long long x, y;
    } places[] = {{10, 20}, {-7, 3}, {200, 50}, {0, -5}};
    for (const auto& at : places) {
        SCOPED_TRACE(testing::Message() << "at " << at.x << "," << at.y);
        const Calls again = Count([&] { EXPECT_EQ(Drawn(text, at.x, at.y), Expected(text, at.x, at.y)); });
        EXPECT_EQ(again.decodes, 0);
        EXPECT_EQ(again.rasterised, 0);
    }
    const Calls measured =
        Count([&] { EXPECT_EQ(MeasureGlyphText(text.c_str(), DecodeBytes, CountedGlyph), ExpectedWidth(text)); });
    EXPECT_EQ(measured.decodes, 0);
    // The same bytes at another address are the same text; other bytes at the same address are another.
    char bytes[16];
    std::strcpy(bytes, text.c_str());
    EXPECT_EQ(Count([&] { DrawGlyphText(1, 1, bytes, kBaseline, kColor, DecodeBytes, CountedGlyph); }).decodes, 0);
    bytes[0] = 'X';
    EXPECT_GT(Count([&] { EXPECT_EQ(Drawn(bytes, 1, 1), Expected(bytes, 1, 1)); }).decodes, 0);
    // Another decoder lays the same bytes out for itself.
    decodesOther = 0;
    EXPECT_EQ(Drawn(text, 10, 20, DecodeBytesOther), Expected(text, 10, 20));
    EXPECT_GT(decodesOther, 0);
}

TEST_F(GlyphsTest, TextsStayExactOnceAllRoomIsTakenAndAfterTheCacheIsCleared) {
    // More texts than are kept, each drawn twice in turn, twice over: the oldest are laid out anew as newer
    // ones take their room, and every draw lights what its glyphs light.
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back("text " + std::to_string(i * 7919));
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            // Laid out anew in the second round too: 24 newer texts have taken its room since.
            EXPECT_GT(Count([&] { EXPECT_EQ(Drawn(text, 3, 30), Expected(text, 3, 30)); }).decodes, 0);
            EXPECT_EQ(Count([&] { EXPECT_EQ(Drawn(text, 5, 31), Expected(text, 5, 31)); }).decodes, 0);
            EXPECT_EQ(MeasureGlyphText(text.c_str(), DecodeBytes, CountedGlyph), ExpectedWidth(text));
        }
    }
    // The glyphs go, and the texts laid out with them: drawn again, each is laid out anew and exact.
    ClearGlyphCache(64);
    const Calls calls = Count([&] {
        for (const std::string& text : {texts.back(), texts.front()}) {
            EXPECT_EQ(Drawn(text, 3, 30), Expected(text, 3, 30));
        }
    });
    EXPECT_GE(calls.decodes, 2);
    EXPECT_EQ(calls.rasterised, 9);  // t e x, the space, 3 0 8 4 1; "text 0" needs no more
}

TEST_F(GlyphsTest, ATextTooLongToKeepIsDrawnAndMeasuredAllTheSame) {
    const struct {
        size_t length;
        bool kept;
    } cases[] = {{0, true}, {1, true}, {128, true}, {129, false}, {1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('!' + i % 90);
        EXPECT_EQ(Drawn(text, -40, 10), Expected(text, -40, 10));
        const Calls again = Count([&] {
            EXPECT_EQ(Drawn(text, -40, 10), Expected(text, -40, 10));
            EXPECT_EQ(MeasureGlyphText(text.c_str(), DecodeBytes, CountedGlyph), ExpectedWidth(text));
        });
        EXPECT_EQ(again.decodes == 0, c.kept);
        EXPECT_EQ(again.rasterised, 0);
    }
}

}  // namespace
