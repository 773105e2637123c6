// The web build's text against the Linux build's: its Shift-JIS table converts every two-byte string as the
// Linux build's iconv does, and its glyph sheet draws every character and the game's texts as the Linux
// build's FreeType font does, pixel for pixel (the references tools/web/make_text_data wrote with the Linux
// parts, at build time). Runs under node.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/draw_buffers.h"
#include "encoding.h"
#include "text.h"
#include "web/glyph_sheet.h"
#include "window.h"

namespace {

// A file that cannot be opened gives an empty vector and no failure here, so a caller has to check
// the size before it reads from the data.
std::vector<unsigned char> ReadFile(const std::string& name) {
    std::ifstream file(std::string(WEB_TEXT_DATA) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Takes four bytes, lowest first, and moves the caller's pointer past them: 78 56 34 12 gives
// 0x12345678. It knows no end of data, so the reads must follow the record layout exactly. The top
// byte is widened before its shift because 0x80 or more would not fit a signed int.
uint32_t Read32(const unsigned char*& at) {
    const uint32_t value = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
    at += 4;
    return value;
}

// 64-bit FNV-1a over the pixels row by row, low byte before high byte. The stored hashes match
// only if they were made in this same order. The size has to be that of the buffer in use, as the
// loop runs straight through width * height pixels.
uint64_t HashPixels(int width, int height) {
    const DrawBuffer buffer = GetDrawBuffer();
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < width * height; ++i) {
        hash = (hash ^ (buffer.pixels[i] & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (buffer.pixels[i] >> 8)) * 1099511628211ull;
    }
    return hash;
}

// Ends the buffers already running first, so that one test can go from 48 x 48 to 600 x 400.
void StartBlackBuffer(int width, int height) {
    EndDrawBuffers();
    StartDrawBuffers(width, height);
    SelectDrawTarget(DrawTargetBack);
}

// Needed before each draw that is hashed: pixels left from the previous text would change the
// hash.
void Blacken(int width, int height) {
    const DrawBuffer buffer = GetDrawBuffer();
    for (int i = 0; i < width * height; ++i) buffer.pixels[i] = 0;
}

TEST(WebShiftJis, EveryTwoByteStringConvertsAsOnLinux) {
    const std::vector<unsigned char> reference = ReadFile("shift_jis_reference.bin");
    // A record is 14 bytes: 1 for the bytes taken, 4 for the code point, 1 for the UTF-8 length
    // and 8 for the text.
    ASSERT_EQ(reference.size(), 255u * 256 * 14) << "the Linux build's reference is missing or cut short";
    const unsigned char* at = reference.data();
    int differing = 0;
    // A first byte of 0 would be an empty string, so it is left out; a second byte of 0 stays in
    // and tests a first byte with nothing after it.
    for (int first = 1; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char text[3] = {static_cast<char>(first), static_cast<char>(second), 0};
            const int taken = *at++;
            // Through int32_t, so that a stored FF FF FF FF reads as -1 and not as 4294967295.
            const long codePoint = static_cast<int32_t>(Read32(at));
            // Signed as well: a negative length is compared as it stands, with an empty text
            // beside it.
            const int length = static_cast<signed char>(*at++);
            const std::string utf8(reinterpret_cast<const char*>(at), length > 0 ? static_cast<size_t>(length) : 0);
            // The text's field is 8 bytes wide however short the text is.
            at += 8;
            // Set anew for each string, so that the previous string's code point cannot pass for
            // this one's.
            long seen = -2;
            const int seenTaken = DecodeShiftJisChar(text, &seen);
            char out[16];
            const int seenLength = ConvertShiftJisToUtf8(text, out, sizeof out);
            if (seenTaken != taken || seen != codePoint || seenLength != length ||
                std::string(out, seenLength > 0 ? seenLength : 0) != utf8) {
                // Every difference counts, but only the first ten are printed out of a possible
                // 65,280.
                if (++differing <= 10)
                    ADD_FAILURE() << std::hex << "bytes " << first << " " << second << ": Linux takes " << taken
                                  << " for U+" << codePoint << ", the page " << seenTaken << " for U+" << seen;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(WebShiftJis, PathsAndCaptionAsOnLinux) {
    char out[64];
    ASSERT_GT(ConvertShiftJisPath("\x89\xe6\x91\x9c\\orukademuTitleBack01.jpg", out, sizeof out), 0);
    EXPECT_STREQ(out, "\xe7\x94\xbb\xe5\x83\x8f/orukademuTitleBack01.jpg");  // 画像/...
    // A trail byte of 0x5C is part of its character (ソ), not a folder's end.
    ASSERT_GT(ConvertShiftJisPath("\x83\x5c\\a", out, sizeof out), 0);
    // Of the bytes 83 5C 5C 61, the first 5C goes with 83 into E3 82 BD and only the second
    // becomes the slash.
    EXPECT_STREQ(out, "\xe3\x82\xbd/a");
}

TEST(WebGlyphSheet, EveryCharacterDrawsAsOnLinux) {
    const std::vector<unsigned char> sheet = ReadFile("glyphs.bin");
    std::string error;
    ASSERT_TRUE(ReadGlyphSheet(sheet.data(), sheet.size(), &error)) << error;
    EXPECT_NE(DescribeGlyphSheet().find("baseline"), std::string::npos) << DescribeGlyphSheet();
    const std::vector<unsigned char> reference = ReadFile("glyph_reference.bin");
    ASSERT_GT(reference.size(), 4u);
    const unsigned char* at = reference.data();
    const uint32_t characters = Read32(at);
    EXPECT_GT(characters, 7000u) << "code page 932 has over 7000 characters";
    // Drawing at (16, 16) leaves a margin above and to the left, so pixels that stray there change
    // the hash too.
    StartBlackBuffer(48, 48);
    int differing = 0;
    for (uint32_t i = 0; i < characters; ++i) {
        const uint32_t codePoint = Read32(at);
        const char text[3] = {static_cast<char>(at[0]), static_cast<char>(at[1]), 0};
        at += 2;
        const int advance = static_cast<int>(Read32(at));
        const uint64_t hash = Read32(at) | static_cast<uint64_t>(Read32(at)) << 32;
        Blacken(48, 48);
        DrawText(16, 16, text, 0xFFFF, 0);
        if (MeasureText(text) != advance || HashPixels(48, 48) != hash) {
            if (++differing <= 10)
                ADD_FAILURE() << std::hex << "U+" << codePoint << std::dec << ": advance " << MeasureText(text)
                              << " (Linux " << advance << "), pixels " << (HashPixels(48, 48) == hash ? "the same" : "differ");
        }
    }
    EXPECT_EQ(differing, 0) << "of " << characters << " characters";

    // The game's texts where it draws them (and one off the buffer's left edge).
    StartBlackBuffer(600, 400);
    // The texts follow the last character's record directly, so a wrong count here also shows that
    // the reads above lost their place.
    const uint32_t texts = Read32(at);
    EXPECT_EQ(texts, 4u);
    for (uint32_t i = 0; i < texts; ++i) {
        // Signed, since a text that starts left of the buffer has a negative x.
        const int x = static_cast<int32_t>(Read32(at));
        const int y = static_cast<int32_t>(Read32(at));
        const uint32_t length = Read32(at);
        // The length marks the text's end in the file; the copy gives it the closing zero that
        // DrawText needs.
        const std::string text(reinterpret_cast<const char*>(at), length);
        at += length;
        const int width = static_cast<int>(Read32(at));
        const uint64_t hash = Read32(at) | static_cast<uint64_t>(Read32(at)) << 32;
        Blacken(600, 400);
        EXPECT_EQ(DrawText(x, y, text.c_str(), 0xFFFF, 0), 0);
        EXPECT_EQ(MeasureText(text.c_str()), width) << "text " << i;
        EXPECT_EQ(HashPixels(600, 400), hash) << "text " << i << " drawn at (" << x << ", " << y << ")";
    }
}

TEST(WebGlyphSheet, ADamagedSheetDrawsNothing) {
    std::vector<unsigned char> sheet = ReadFile("glyphs.bin");
    sheet.resize(sheet.size() / 2);
    std::string error;
    EXPECT_FALSE(ReadGlyphSheet(sheet.data(), sheet.size(), &error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    StartBlackBuffer(48, 48);
    // The refused sheet must leave nothing to draw with, even when an earlier test in this process
    // loaded a good one.
    EXPECT_EQ(DrawText(0, 0, "A", 0xFFFF, 0), -1);
    sheet.assign({'O', 'K', 'G', 'S', 2, 0});
    EXPECT_FALSE(ReadGlyphSheet(sheet.data(), sheet.size(), &error));
    // Bytes after the last character: a sheet whose count was damaged.
    sheet = ReadFile("glyphs.bin");
    // One byte too many is enough to be refused, and the message has to give that count.
    sheet.push_back(0);
    EXPECT_FALSE(ReadGlyphSheet(sheet.data(), sheet.size(), &error));
    EXPECT_NE(error.find("damaged: it goes on past its last character (1 bytes)"), std::string::npos) << error;
}

}  // namespace
