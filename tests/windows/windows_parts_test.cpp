// The Windows platform's parts without a window, under Wine: Shift-JIS through code page 932, pictures through
// WIC and sounds through Media Foundation on the fixtures the Linux decoders are tested on (the damaged and
// crafted ones refused within the same limits), the log's lines.
#include <windows.h>
#include <objbase.h>
// windows.h names the system's own function so; the platform's is meant here.
#undef LoadImage

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/draw_buffers.h"
#include "core/mixer.h"
#include "core/pictures.h"
#include "encoding.h"
#include "image.h"
#include "log.h"
#include "sound.h"
#include "window.h"
#include "windows/mf_sounds.h"
#include "windows/wic_pictures.h"

namespace {

const std::string kFixtures = "Z:" FIXTURES;

// One test's log, in a file named after it: ctest runs the tests side by side in one folder.
class WindowsParts : public testing::Test {
protected:
    void SetUp() override {
        logPath_ = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log";
        ASSERT_EQ(OpenLog(logPath_.c_str()), 0);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        StartPictureDecoder();
        StartSoundDecoder();
        StartMixer(44100);
        ASSERT_TRUE(StartDrawBuffers(8, 8));
    }
    void TearDown() override {
        EndDrawBuffers();
        EndMixer();
        EndSoundDecoder();
        DeleteAllImages();
        EndPictureDecoder();
        CoUninitialize();
        CloseLog();
        DeleteFileA(logPath_.c_str());
    }
    std::string LogText() const {
        std::ifstream file(logPath_, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // True when one line of the log has both parts.
    bool LogHasLine(const std::string& first, const std::string& second) const {
        std::stringstream lines(LogText());
        for (std::string line; std::getline(lines, line);) {
            if (line.find(first) != std::string::npos && line.find(second) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::string logPath_;
};

// Within one RGB565 step of the colour, per channel.
bool IsNear(uint16_t pixel, int red, int green, int blue) {
    const int r = (pixel >> 11) << 3, g = ((pixel >> 5) & 63) << 2, b = (pixel & 31) << 3;
    return abs(r - (red & 0xF8)) <= 8 && abs(g - (green & 0xFC)) <= 4 && abs(b - (blue & 0xF8)) <= 8;
}

TEST(ShiftJis, DecodesThroughCodePage932WhateverTheLocale) {
    long c = 0;
    EXPECT_EQ(DecodeShiftJisChar("\x83\x49", &c), 2);  // オ
    EXPECT_EQ(c, 0x30AA);
    EXPECT_EQ(DecodeShiftJisChar("\x82\x62", &c), 2);  // Ｃ
    EXPECT_EQ(c, 0xFF23);
    EXPECT_EQ(DecodeShiftJisChar("\x81\x40", &c), 2);  // the ideographic space
    EXPECT_EQ(c, 0x3000);
    EXPECT_EQ(DecodeShiftJisChar("A", &c), 1);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(DecodeShiftJisChar("\x83", &c), 1) << "a lead byte at the end stands alone";
    EXPECT_EQ(c, -1);
    EXPECT_EQ(DecodeShiftJisChar("", &c), 0);
    char out[64];
    // 画像\a.jpg, and 表 (0x95 0x5C), whose trail byte is a '\' that separates nothing.
    EXPECT_GT(ConvertShiftJisPath("\x89\xe6\x91\x9c\\a.jpg", out, sizeof out), 0);
    EXPECT_STREQ(out, "画像/a.jpg");
    EXPECT_GT(ConvertShiftJisPath("\x95\x5c.jpg", out, sizeof out), 0);
    EXPECT_STREQ(out, "表.jpg");
    EXPECT_EQ(ConvertShiftJisToUtf8("\x83\x49\x83\x8b", out, 4), -1) << "too long for the buffer";
}

TEST_F(WindowsParts, PicturesDecodeToTheirColours) {
    const int pattern = LoadImage((kFixtures + "/image/pattern.jpg").c_str());
    ASSERT_GE(pattern, 0) << LogText();
    int width = 0, height = 0;
    ASSERT_EQ(GetImageSize(pattern, &width, &height), 0);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    ClearDrawTarget();
    ASSERT_EQ(DrawImage(0, 0, pattern, false), 0);
    const uint16_t* pixels = GetFrontPixels();
    EXPECT_TRUE(IsNear(pixels[0], 254, 0, 0));
    EXPECT_TRUE(IsNear(pixels[3], 255, 255, 255));
    EXPECT_TRUE(IsNear(pixels[8], 0, 0, 0));
    EXPECT_TRUE(IsNear(pixels[8 * 2 + 2], 128, 128, 128));

    const int gray = LoadImage((kFixtures + "/image/gray.jpg").c_str());
    ASSERT_GE(gray, 0) << LogText();
    const int cmyk = LoadImage((kFixtures + "/image/cmyk.jpg").c_str());
    ASSERT_GE(cmyk, 0) << LogText();
    ClearDrawTarget();
    DrawImage(0, 0, cmyk, false);
    EXPECT_TRUE(IsNear(pixels[0], 255, 0, 0)) << "CMYK as RGB, the Adobe marker's inversion undone";
}

TEST_F(WindowsParts, DamagedAndHugePicturesAreRefusedWithALogLine) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"huge-header.jpg", "declares 30000 x 30000 pixels"},
        {"empty.jpg", "the file is empty"},
        {"garbage.jpg", "could not load"},
        {"corrupt-header.jpg", "could not load"},
        {"missing.jpg", "could not load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = kFixtures + "/image/" + c.name;
        EXPECT_EQ(LoadImage(path.c_str()), -1);
        EXPECT_TRUE(LogHasLine(std::string("could not load \"") + path.substr(0, 2), c.reason)) << LogText();
    }
    EXPECT_EQ(LoadImage(nullptr), -1);
}

// The fuzzers' progressive picture of nothing but empty scans, which libjpeg-turbo refuses past 100 scans on
// Linux: WIC has no way to count them, and decodes what is there; the game goes on either way.
TEST_F(WindowsParts, APictureOfManyEmptyScansEndsInALogLine) {
    const std::string path = "Z:" FUZZ_CORPUS "/jpeg/empty-scans.jpg";
    const int picture = LoadImage(path.c_str());
    EXPECT_TRUE(picture >= 0 ? LogHasLine("loaded", "empty-scans.jpg") : LogHasLine("could not load", "empty-scans.jpg"))
        << LogText();
}

TEST_F(WindowsParts, SoundsDecodeInFullAtTheMixersRate) {
    const struct {
        const char* name;
    } cases[] = {{"tone.mp3"}, {"tone-48k.mp3"}, {"tone-22k-mono.mp3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int sound = LoadSound((kFixtures + "/sound/" + c.name).c_str(), 1, 0);
        ASSERT_GT(sound, 0) << LogText();
        // Half a second, give or take the encoder's padding of up to two MP3 frames.
        EXPECT_NEAR(GetSoundFrames(sound), 22050, 2 * 1152);
    }
}

TEST_F(WindowsParts, WhatIsNoMp3OrTooLongIsRefused) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"random.mp3", "it is not MP3"},
        {"text.mp3", "it is not MP3"},
        {"wave.mp3", "it is not MP3"},
        {"four-channel-wave.mp3", "it is not MP3"},
        {"empty.mp3", "the file is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadSound((kFixtures + "/sound/" + c.name).c_str(), 1, 0), -1);
        EXPECT_TRUE(LogHasLine(c.name, c.reason)) << LogText();
    }
    EXPECT_EQ(LoadSound((kFixtures + "/sound/tone.mp3").c_str(), 0, 0), -1) << "no voices";
    EXPECT_EQ(LoadSound(nullptr, 1, 0), -1);
}

// Media Foundation believes no header: a tone whose Xing header claims fifteen hours decodes to the half
// second it holds, well inside the limit (libmpg123 on Linux believes the claim and refuses it).
TEST_F(WindowsParts, AHeaderClaimingHoursDecodesToWhatItHolds) {
    const int sound = LoadSound((kFixtures + "/sound/endless.mp3").c_str(), 1, 0);
    ASSERT_GT(sound, 0) << LogText();
    EXPECT_NEAR(GetSoundFrames(sound), 22050, 2 * 1152);
}

// An MP3 stream made here, as the Linux sound tests make it: silent MPEG-2.5 frames (8 kHz mono, 72 bytes and
// 72 ms each), the first with a Xing header whose frame count claims the stream is claimedFrames long.
std::string WriteSilentMp3(const std::string& name, int frames, int claimedFrames) {
    std::string stream;
    for (int i = 0; i < frames; ++i) {
        unsigned char frame[72] = {0xFF, 0xE3, 0x18, 0xC0};
        if (i == 0) {
            memcpy(frame + 13, "Xing\0\0\0\x01", 8);
            for (int byte = 0; byte < 4; ++byte) frame[21 + byte] = static_cast<unsigned char>(claimedFrames >> (24 - 8 * byte));
        }
        stream.append(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    std::ofstream(name, std::ios::binary) << stream;
    return name;
}

TEST_F(WindowsParts, AStreamLongerThanItsHeaderClaimsIsRefusedAtTenMinutesDecoded) {
    const std::string shortOne = WriteSilentMp3("short-as-claimed.mp3", 100, 100);
    const int sound = LoadSound(shortOne.c_str(), 1, 0);
    EXPECT_GT(sound, 0) << LogText();
    EXPECT_NEAR(GetSoundFrames(sound) / 44100.0, 100 * 0.072, 0.2);
    const std::string longOne = WriteSilentMp3("longer-than-claimed.mp3", 9000, 100);  // 10.8 minutes
    EXPECT_EQ(LoadSound(longOne.c_str(), 1, 0), -1);
    EXPECT_TRUE(LogHasLine("longer-than-claimed.mp3", "more than the 600 s a sound may last")) << LogText();
    DeleteFileA(shortOne.c_str());
    DeleteFileA(longOne.c_str());
}

TEST_F(WindowsParts, LogLinesCountMillisecondsAndEndInCrLf) {
    BeginLogGroup();
    WriteLog("inside %d", 1);
    EndLogGroup();
    WriteLog("outside");
    const std::string text = LogText();
    EXPECT_NE(text.find(":\tinside 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(":outside\r\n"), std::string::npos) << text;
}

}  // namespace
