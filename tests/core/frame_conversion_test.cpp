// The present step's pixel work: recognising the frame on screen from the rows drawn into, clearing only what
// was drawn, and widening every RGB565 value to 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/draw_buffers.h"
#include "core/frame_conversion.h"
#include "core/glyphs.h"
#include "core/pictures.h"
#include "image.h"
#include "window.h"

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

// The core's buffers at the game's size, drawing to the back buffer, nothing known on screen.
class FrameOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartDrawBuffers(600, 400));
        SelectDrawTarget(DrawTargetBack);
        ForgetBufferOnScreen();
        // Rows 100 to 109 of a 600-pixel-wide picture, all one colour.
        picture = StorePicture(600, 10, std::vector<uint16_t>(6000, 0x1234));
    }
    void TearDown() override {
        DeleteAllImages();
        ForgetBufferOnScreen();
        EndDrawBuffers();
    }
    // One frame as the game makes it: the buffer cleared, the picture at y; then whether the screen has it
    // already, and if not, shown.
    bool MakeFrame(int y) {
        ClearDrawTarget();
        DrawImage(0, y, picture, false);
        const bool onScreen = IsBackBufferOnScreen();
        if (onScreen) {
            NoteBackBufferFoundOnScreen();
        } else {
            NoteBackBufferOnScreen();
        }
        return onScreen;
    }
    static int CountPixelsOtherThanBlack() {
        const DrawBuffer buffer = GetDrawBuffer();
        int count = 0;
        for (int i = 0; i < buffer.width * buffer.height; ++i) count += buffer.pixels[i] != 0;
        return count;
    }
    int picture = -1;
};

TEST_F(FrameOnScreen, RepeatedFramesAreKnownAndEveryChangeIsSeen) {
    EXPECT_FALSE(IsBackBufferOnScreen()) << "nothing is known on screen at first";
    EXPECT_FALSE(MakeFrame(100));
    EXPECT_TRUE(MakeFrame(100));
    EXPECT_TRUE(MakeFrame(100));
    EXPECT_FALSE(MakeFrame(101)) << "moved by a row";
    EXPECT_TRUE(MakeFrame(101));
    EXPECT_FALSE(MakeFrame(400)) << "drawn below the buffer: a black frame";
    EXPECT_TRUE(MakeFrame(400));
    EXPECT_FALSE(MakeFrame(0));

    // A pixel written where no drawing operation names its rows is seen too, in any row.
    for (int y : {0, 5, 399}) {
        SCOPED_TRACE("row " + std::to_string(y));
        GetDrawBuffer().pixels[y * 600 + 300] ^= 1;
        EXPECT_FALSE(IsBackBufferOnScreen());
        GetDrawBuffer().pixels[y * 600 + 300] ^= 1;
        EXPECT_TRUE(IsBackBufferOnScreen());
    }
    // So is a glyph, drawn in the rows it covers.
    const unsigned char bits[] = {0x80, 0x80};
    const Glyph glyph = MakeSemiBoldGlyph(bits, 1, 2, 1, 0, 2, 2);
    DrawGlyph(glyph, 10, 300, 2, 0xFFFF);
    EXPECT_FALSE(IsBackBufferOnScreen());
    NoteBackBufferOnScreen();
    EXPECT_TRUE(IsBackBufferOnScreen());
}

TEST_F(FrameOnScreen, ClearingLeavesTheWholeBufferBlackWhateverWasDrawnAndHow) {
    DrawImage(0, 395, picture, false);
    EXPECT_GT(CountPixelsOtherThanBlack(), 0);
    ClearDrawTarget();
    EXPECT_EQ(CountPixelsOtherThanBlack(), 0);
    // Written directly, every row counts as drawn into.
    const DrawBuffer buffer = GetDrawBuffer();
    for (int i = 0; i < buffer.width * buffer.height; ++i) buffer.pixels[i] = 0xFFFF;
    ClearDrawTarget();
    EXPECT_EQ(CountPixelsOtherThanBlack(), 0);
    // What was on screen before a clear is still told apart from the cleared frame.
    EXPECT_FALSE(MakeFrame(100));
    ClearDrawTarget();
    EXPECT_FALSE(IsBackBufferOnScreen());
}

TEST_F(FrameOnScreen, OnlyTheRowsFromTheFirstThatDiffersToTheLastNeedShowing) {
    struct Step {
        const char* what;
        int pictureAt;     // the picture's top row in the new frame (400: none drawn)
        int pixelRow;      // a pixel written there too, or -1
        bool frontFirst;   // the (black) front buffer shown before the frame is made
        int top, bottom;   // the rows to show; -1 for none
    };
    const Step steps[] = {
        {"nothing known on screen", 100, -1, false, 0, 400},
        {"the same frame", 100, -1, false, -1, -1},
        {"moved down a row: the row it left and the row it reached", 101, -1, false, 100, 111},
        {"one pixel at the bottom", 101, 399, false, 399, 400},
        {"that pixel gone", 101, -1, false, 399, 400},
        {"the picture gone", 400, -1, false, 101, 111},
        {"after the front buffer, compared with what it showed", 50, -1, true, 50, 60},
        {"a pixel in the first row", 50, 0, false, 0, 1},
        {"the first row as it was, a pixel in the last", 50, 399, false, 0, 400},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.frontFirst) NoteFrontBufferOnScreen();
        ClearDrawTarget();
        DrawImage(0, step.pictureAt, picture, false);
        if (step.pixelRow >= 0) GetDrawBuffer().pixels[step.pixelRow * 600 + 7] = 0xFFFF;
        int top = -1, bottom = -1;
        const bool differs = FindBackRowsToShow(&top, &bottom);
        EXPECT_EQ(differs, step.top >= 0);
        EXPECT_EQ(top, step.top);
        EXPECT_EQ(bottom, step.bottom);
        EXPECT_EQ(IsBackBufferOnScreen(), !differs);
        if (differs) {
            // The present step is told the same rows; the first frame it shows is shown whole.
            int shownTop = -1, shownBottom = -1;
            EXPECT_FALSE(SkipFrameOnScreen(true, &shownTop, &shownBottom));
            EXPECT_EQ(shownTop, step.top);
            EXPECT_EQ(shownBottom, step.bottom);
            EXPECT_FALSE(SkipFrameOnScreen(false, &shownTop, &shownBottom));
            EXPECT_EQ(shownTop, 0);
            EXPECT_EQ(shownBottom, 400);
            NoteBackBufferOnScreen();
        } else {
            NoteBackBufferFoundOnScreen();
        }
    }
}

TEST_F(FrameOnScreen, TheFrontBufferOnScreenIsKnownAsDrawnAndAsBlackUntilDrawnInto) {
    struct Step {
        const char* what;
        bool drawFront;   // the picture drawn into the front buffer at 100 before it goes on screen
        bool clearFront;  // the front buffer cleared instead
        bool untouched;   // what IsFrontBufferUntouched then says
    };
    const Step steps[] = {
        {"a new front buffer, black", false, false, true},
        {"the picture drawn into it", true, false, false},
        {"cleared, black again but drawn into", false, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ForgetBufferOnScreen();  // each time a copy made anew
        SelectDrawTarget(DrawTargetFront);
        if (step.drawFront) DrawImage(0, 100, picture, false);
        if (step.clearFront) ClearDrawTarget();
        SelectDrawTarget(DrawTargetBack);
        EXPECT_EQ(IsFrontBufferUntouched(), step.untouched);
        NoteFrontBufferOnScreen();
        // The back buffer as the front: on screen; otherwise not.
        for (bool sameAsFront : {true, false}) {
            ClearDrawTarget();
            if (step.drawFront == sameAsFront) DrawImage(0, 100, picture, false);
            EXPECT_EQ(IsBackBufferOnScreen(), sameAsFront) << (sameAsFront ? "the same" : "another");
        }
    }
    // Started again, the buffers are black and untouched.
    EndDrawBuffers();
    ASSERT_TRUE(StartDrawBuffers(600, 400));
    SelectDrawTarget(DrawTargetBack);
    EXPECT_TRUE(IsFrontBufferUntouched());
}

TEST_F(FrameOnScreen, AfterTheFrontBufferWasShownTheWholeBackBufferIsCompared) {
    EXPECT_FALSE(MakeFrame(100));
    // The front buffer (black) goes on screen: the back buffer's unwritten rows say nothing of it now.
    NoteFrontBufferOnScreen();
    EXPECT_FALSE(IsBackBufferOnScreen());
    ClearDrawTarget();
    EXPECT_TRUE(IsBackBufferOnScreen()) << "a black back buffer is what the black front showed";
    NoteBackBufferFoundOnScreen();
    EXPECT_FALSE(MakeFrame(200));
    EXPECT_TRUE(MakeFrame(200));
}

// Text for the frames below: every byte its own character, two rows of its bits.
int DecodeByte(const char* text, long* codePoint) {
    if (*text == 0) return 0;
    *codePoint = static_cast<unsigned char>(*text);
    return 1;
}

Glyph MakeBar(long codePoint) {
    const unsigned char bits[] = {static_cast<unsigned char>(codePoint), static_cast<unsigned char>(codePoint)};
    return MakeSemiBoldGlyph(bits, 8, 2, 1, 0, 2, 10);
}

TEST_F(FrameOnScreen, AFrameDrawnByTheCallsOfTheOneOnScreenCostsNoCompareAndNoClear) {
    // Each frame: the buffer cleared, the picture at pictureAt (400: none), a text, and what else writes into it;
    // then whether it is on screen and whether any byte was compared or cleared to tell; the back buffer as the
    // present step then reads it.
    enum Extra { None, Transparent, PixelWritten, PictureReplaced, FrontShown, FrontBetween, NoClear, TextFirst, PixelRead };
    struct Step {
        const char* what;
        int pictureAt;
        const char* text;  // null: none
        Extra extra;
        bool onScreen;
        bool compared;
        bool cleared;
    };
    const Step steps[] = {
        {"the first frame: nothing on screen to compare with", 100, "OK", None, false, false, false},
        {"the same calls", 100, "OK", None, true, false, false},
        {"and again", 100, "OK", None, true, false, false},
        {"another text", 100, "NO", None, false, true, true},
        {"the same calls again", 100, "NO", None, true, false, false},
        {"the picture alone: fewer calls", 100, nullptr, None, false, true, true},
        {"the text again: more calls", 100, "NO", None, false, true, true},
        {"the same two in the other order", 100, "NO", TextFirst, false, true, true},
        {"the picture moved", 101, "NO", None, false, true, true},
        {"the same picture drawn see-through: other calls, the same pixels", 101, "NO", Transparent, true, true, true},
        {"drawn so again", 101, "NO", Transparent, true, false, false},
        {"the buffer read between the calls", 101, "NO", PixelRead, true, true, true},
        {"a pixel written where no call names it", 101, "NO", PixelWritten, false, true, true},
        {"the calls alone again: the frame before was not made by them", 101, "NO", None, false, true, true},
        {"and now known", 101, "NO", None, true, false, false},
        {"the picture's handle given to other pixels", 101, "NO", PictureReplaced, false, true, true},
        {"the new picture's calls again", 101, "NO", None, true, false, false},
        {"the front buffer shown between", 101, "NO", FrontShown, false, true, true},
        {"the calls after that frame", 101, "NO", None, true, false, false},
        {"the front buffer shown between the calls, with the front as the target", 101, "NO", FrontBetween, false,
         true, true},
        {"the calls after that frame again", 101, "NO", None, true, false, false},
        {"not cleared, the calls drawn over the frame on screen", 101, "NO", NoClear, true, true, false},
        {"nothing drawn at all", 400, nullptr, None, false, true, true},
        {"nothing again", 400, nullptr, None, true, false, false},
    };
    // Every frame is made twice: as it comes, and with the calls of the frame on screen forgotten before each clear,
    // so that every clear and every call is made in full; the pixels must be the same.
    std::vector<std::vector<uint16_t>> frames[2];
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it comes" : "every clear and call made in full");
        ForgetBufferOnScreen();
        ClearDrawTarget();
        DeleteImage(picture);
        ASSERT_EQ(StorePicture(600, 10, std::vector<uint16_t>(6000, 0x1234)), picture);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            if (step.extra == FrontShown) NoteFrontBufferOnScreen();
            if (step.extra == PictureReplaced) {
                DeleteImage(picture);
                ASSERT_EQ(StorePicture(600, 10, std::vector<uint16_t>(6000, 0x4321)), picture);
            }
            const size_t comparedBefore = CountBytesCompared(), clearedBefore = CountBytesCleared();
            if (pass == 1) ForgetBackDrawCalls();
            if (step.extra != NoClear) ClearDrawTarget();
            auto text = [&] {
                if (step.text) DrawGlyphText(20, 105, step.text, 2, 0xFFFF, DecodeByte, MakeBar);
            };
            if (step.extra == TextFirst) text();
            DrawImage(0, step.pictureAt, picture, step.extra == Transparent);
            if (step.extra == FrontBetween) {
                SelectDrawTarget(DrawTargetFront);
                NoteFrontBufferOnScreen();
                SelectDrawTarget(DrawTargetBack);
            }
            if (step.extra == PixelRead) {
                EXPECT_EQ(GetBackPixels()[101 * 600], 0x1234);
            }
            if (step.extra != TextFirst) text();
            if (step.extra == PixelWritten) GetDrawBuffer().pixels[200 * 600 + 7] = 0xFFFF;
            const bool onScreen = IsBackBufferOnScreen();
            if (pass == 0) {
                EXPECT_EQ(onScreen, step.onScreen);
                EXPECT_EQ(CountBytesCompared() > comparedBefore, step.compared);
                EXPECT_EQ(CountBytesCleared() > clearedBefore, step.cleared);
            }
            if (onScreen) {
                NoteBackBufferFoundOnScreen();
            } else {
                NoteBackBufferOnScreen();
            }
            frames[pass].emplace_back(GetBackPixels(), GetBackPixels() + 600 * 400);
        }
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < frames[0].size(); ++i) EXPECT_TRUE(frames[0][i] == frames[1][i]) << steps[i].what;
}

}  // namespace
