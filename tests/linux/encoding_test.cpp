// Shift-JIS decoding: characters, whole strings and paths.
#include <gtest/gtest.h>

#include <string>

#include "encoding.h"

namespace {

struct CharacterCase {
    const char* bytes;
    int taken;
    long codePoint;
};

TEST(EncodingTest, DecodesOneCharacterAtATime) {
    const CharacterCase cases[] = {
        {"A", 1, 'A'},
        {"\\", 1, '\\'},
        {"\x82\x62", 2, 0xFF23},   // full-width C
        {"\x81\x40", 2, 0x3000},   // ideographic space
        {"\x83\x5c", 2, 0x30BD},   // katakana so, whose second byte is 0x5C
        {"\xb1", 1, 0xFF71},       // half-width katakana a
        {"\x82", 1, -1},           // a lead byte with the terminator after it
        {"\x82\x20", 1, -1},       // a lead byte before a byte that cannot follow it
        {"\xa0", 1, -1},           // no character
        {"", 0, -1},
    };
    for (const CharacterCase& c : cases) {
        long codePoint = 0;
        EXPECT_EQ(DecodeShiftJisChar(c.bytes, &codePoint), c.taken) << c.bytes;
        EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
    }
}

TEST(EncodingTest, ConvertsStringsToUtf8LeavingBadBytesOut) {
    char out[64];
    EXPECT_EQ(ConvertShiftJisToUtf8("\x83\x49\x83\x8b\x83\x4a\x83\x66\x83\x80(\x8a\x4a\x94\xad\x92\x86)", out,
                                    sizeof out),
              static_cast<int>(strlen("オルカデム(開発中)")));
    EXPECT_STREQ(out, "オルカデム(開発中)");
    EXPECT_EQ(ConvertShiftJisToUtf8("a\xa0z\x82", out, sizeof out), 2);
    EXPECT_STREQ(out, "az");
    EXPECT_EQ(ConvertShiftJisToUtf8("\x82\x62\x82\x62", out, 4), -1) << "does not fit";
    EXPECT_STREQ(out, "");
}

TEST(EncodingTest, PathsSeparateOnlyAtSingleByteBackslashes) {
    char out[64];
    ConvertShiftJisPath("\x89\xe6\x91\x9c\\\x83\x5c.jpg", out, sizeof out);
    EXPECT_STREQ(out, "画像/ソ.jpg");
    ConvertShiftJisPath("a\\b/c", out, sizeof out);
    EXPECT_STREQ(out, "a/b/c");
}

}  // namespace
