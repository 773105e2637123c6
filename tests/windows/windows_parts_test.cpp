// The Windows platform's parts without a window, under Wine: Shift-JIS through code page 932, pictures through
// WIC and sounds through Media Foundation on the fixtures the Linux decoders are tested on (the damaged and
// crafted ones refused within the same limits), the log's lines and what may stand where it goes.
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
#include <vector>

#include "core/draw_buffers.h"
#include "core/mixer.h"
#include "core/pictures.h"
#include "crafted_files.h"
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
        testName_ = testing::UnitTest::GetInstance()->current_test_info()->name();
        logPath_ = testName_ + ".log";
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
    // A file of the test's own in the current folder, named after the test: its path.
    std::string WriteTestFile(const std::string& name, const std::vector<unsigned char>& bytes) const {
        const std::string path = testName_ + "-" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A file one byte past the size any asset file is read at, written as a hole that takes no disk space.
    std::string WriteHugeFile(const std::string& name) const {
        const std::string path = testName_ + "-" + name;
        std::ofstream file(path, std::ios::binary);
        file.seekp(64 << 20);
        file.put('\0');
        return path;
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
    std::string testName_;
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

// The Linux loaders' refusal tables (tests/linux/image_test.cpp, tests/linux/sound_test.cpp) on the same files.
// Where the refusal is the game's own (a limit, an empty file, a folder) the log gives the Linux words; where it
// is the decoder's (a damaged file, a missing one) each system words it its own way, and only the refusal and
// its line are the same.
TEST_F(WindowsParts, DamagedAndHugePicturesAreRefusedWithALogLine) {
    const std::string huge = WriteHugeFile("huge-file.jpg");
    const std::string image = kFixtures + "/image/";
    const struct {
        std::string path;
        const char* reason;  // part of the log line after the path
    } cases[] = {
        {image + "missing.jpg", ""},
        {image + "empty.jpg", "the file is empty"},
        {kFixtures + "/image", "it is a folder, not a file"},
        {image + "garbage.jpg", ""},
        {image + "corrupt-header.jpg", ""},
        // Refused from the header alone: nothing is allocated for 900 million pixels.
        {image + "huge-header.jpg", "it declares 30000 x 30000 pixels, more than the 16777216 a picture may have"},
        {huge, "the file is larger than 67108864 bytes"},
        // The fuzzers' progressive picture of 150 empty scans.
        {"Z:" FUZZ_CORPUS "/jpeg/empty-scans.jpg", "it has more than the 100 scans a picture may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoadImage(c.path.c_str()), -1);
        EXPECT_TRUE(LogHasLine("Image: could not load \"" + c.path + "\": ", c.reason)) << LogText();
    }
    EXPECT_EQ(LoadImage(nullptr), -1);
    DeleteFileA(huge.c_str());
}

// The crafted pictures of tests/linux/image_test.cpp, refused at the same limits with the same words: WIC is never
// handed a picture past them, so that it never starts on the scans.
TEST_F(WindowsParts, PicturesThatWouldCostTooMuchToDecodeAreRefusedAsOnLinux) {
    for (const CraftedPictureCase& c : kCraftedPictureCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.scans << " scans"
                     << (c.data == ScanData::kReservedMarker ? ", each with a reserved marker" : ""));
        const std::string path = WriteTestFile("crafted.jpg", MakeEmptyScansJpeg(c.width, c.height, c.scans, c.data));
        const int picture = LoadImage(path.c_str());
        if (!*c.reason) {
            EXPECT_GE(picture, 0) << LogText();
            int width = 0, height = 0;
            GetImageSize(picture, &width, &height);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            DeleteImage(picture);
        } else {
            EXPECT_EQ(picture, -1);
            EXPECT_TRUE(LogHasLine("Image: could not load \"" + path + "\": ", c.reason)) << LogText();
        }
        DeleteFileA(path.c_str());
    }
}

// A reserved marker where a restart marker is due in each scan: libjpeg on Linux passes over it to the next
// marker and shows the picture (with a warning), while a decoder that reads a length after it, as after every
// other marker, may find other scans than were counted. WIC is never handed such a picture.
TEST_F(WindowsParts, APictureWithAReservedMarkerIsRefusedBeforeWicSeesIt) {
    const std::string path = WriteTestFile("reserved.jpg", MakeEmptyScansJpeg(64, 64, 20, ScanData::kReservedMarker));
    EXPECT_EQ(LoadImage(path.c_str()), -1);
    EXPECT_TRUE(LogHasLine("Image: could not load \"" + path + "\": ",
                           "it has a reserved marker (0xFF50), which decoders read differently"))
        << LogText();
    DeleteFileA(path.c_str());
}

// tests/linux/image_test.cpp's truncated picture: shown as on Linux, the rows it has in their colour and the rest in
// grey, with the same warning.
TEST_F(WindowsParts, ATruncatedPictureIsShownWithAGreyTailAndAWarning) {
    const std::string path = kFixtures + "/image/truncated.jpg";
    const int picture = LoadImage(path.c_str());
    ASSERT_GE(picture, 0) << LogText();
    int width = 0, height = 0;
    GetImageSize(picture, &width, &height);
    ASSERT_EQ(width, 8);
    ASSERT_EQ(height, 64);
    EXPECT_TRUE(LogHasLine("Image: warning for \"" + path + "\"", "Premature end of JPEG file")) << LogText();
    EXPECT_TRUE(LogHasLine("Image: loaded \"" + path + "\"", "shown as far as it decoded")) << LogText();
    // Eight rows at a time through the 8 x 8 target: the first 16 rows in the file's orange, the rest grey.
    for (int top = 0; top < height; top += 8) {
        ClearDrawTarget();
        ASSERT_EQ(DrawImage(0, -top, picture, false), 0);
        const uint16_t* pixels = GetFrontPixels();
        for (int i = 0; i < 64; ++i) {
            const int y = top + i / 8;
            SCOPED_TRACE(testing::Message() << "row " << y << ", column " << i % 8);
            EXPECT_TRUE(y < 16 ? IsNear(pixels[i], 255, 127, 0) : IsNear(pixels[i], 128, 128, 128))
                << std::hex << pixels[i];
        }
    }
}

// tests/linux/image_test.cpp's fuzzer's find: 1 x 12044 pixels, one component sampled 1 x 3.
TEST_F(WindowsParts, AOnePixelWideOddlySampledPictureLoads) {
    const int picture = LoadImage((kFixtures + "/image/one-pixel-wide-odd-sampling.jpg").c_str());
    ASSERT_GE(picture, 0) << LogText();
    int width = 0, height = 0;
    GetImageSize(picture, &width, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 12044);
    EXPECT_EQ(DrawImage(0, -12000, picture, false), 0);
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
    const std::string huge = WriteHugeFile("huge-file.mp3");
    const std::string sound = kFixtures + "/sound/";
    const struct {
        std::string path;
        int voices;
        const char* reason;  // part of the log line after the path
    } cases[] = {
        {sound + "missing.mp3", 1, ""},
        {sound + "empty.mp3", 1, "the file is empty"},
        {kFixtures + "/sound", 1, "it is a folder, not a file"},
        {sound + "random.mp3", 1, "it is not MP3"},
        // An MP3 tag frame, then bytes that are no frames.
        {sound + "damaged.mp3", 1, ""},
        {sound + "text.mp3", 1, "it is not MP3"},
        {sound + "wave.mp3", 1, "it is not MP3"},
        {sound + "four-channel-wave.mp3", 1, "it is not MP3"},
        // The tone with a header claiming fifteen hours: refused from the claim, as libmpg123 refuses it.
        {sound + "endless.mp3", 1, "it lasts 54782 s, more than the 600 s a sound may last"},
        {sound + "tone.mp3", 0, "it was asked for 0 voices"},
        {huge, 1, "the file is larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoadSound(c.path.c_str(), c.voices, 0), -1);
        EXPECT_TRUE(LogHasLine("Sound: could not load \"" + c.path + "\": ", c.reason)) << LogText();
    }
    EXPECT_EQ(LoadSound(nullptr, 1, 0), -1);
    DeleteFileA(huge.c_str());
}

// The crafted streams of tests/linux/sound_test.cpp, with the same outcome: a header claiming more than ten minutes
// is refused before decoding; a stream longer than it claims is refused once ten minutes are decoded, the
// decoding stopped there.
TEST_F(WindowsParts, SoundsLongerThanTenMinutesAreRefusedWhateverTheirHeadersClaim) {
    for (const CraftedSoundCase& c : kCraftedSoundCases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.claimedFrames << " claimed");
        const std::string path = WriteTestFile("crafted.mp3", MakeSilentMp3(c.frames, c.claimedFrames));
        const int sound = LoadSound(path.c_str(), 1, 0);
        if (c.loaded) {
            EXPECT_GT(sound, 0) << LogText();
            EXPECT_NEAR(GetSoundFrames(sound) / 44100.0, c.frames * 0.072, 0.2);
            DeleteSound(sound);
        } else {
            EXPECT_EQ(sound, -1);
            EXPECT_TRUE(LogHasLine("Sound: could not load \"" + path + "\": ", "more than the 600 s a sound may last"))
                << LogText();
        }
        DeleteFileA(path.c_str());
    }
}

// tests/linux/sound_test.cpp's fuzzer's find: a header claiming 65535 frames, 1712 s in the first frame's
// format, then layer I frames, in whose format libmpg123 reckons the claim (524 s) and plays them. Not refused
// for its claim (Media Foundation decodes no layer I after a layer III start: Wine's refuses it as a stream it
// cannot read).
TEST_F(WindowsParts, AStreamWhoseFormatChangesAfterItsFirstFrameIsNotRefusedForItsClaim) {
    const std::string path = kFixtures + "/sound/format-change.mp3";
    const int sound = LoadSound(path.c_str(), 1, 0);
    if (sound > 0) DeleteSound(sound);
    EXPECT_TRUE(LogHasLine("Sound: ", "\"" + path + "\"")) << LogText();
    EXPECT_FALSE(LogHasLine("Sound: could not load \"" + path + "\": ", "more than the 600 s")) << LogText();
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

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// tests/linux/log_test.cpp's cases of what may stand where the log goes, on Windows' files. Each test's own names:
// ctest runs the tests side by side in one folder.
TEST(WindowsLog, StartsAfreshOverAnOldLog) {
    const std::string path = "StartsAfreshOverAnOldLog.txt";
    std::ofstream(path, std::ios::binary) << "old contents\r\n";
    ASSERT_EQ(OpenLog(path.c_str()), 0);
    WriteLog("new");
    CloseLog();
    const std::string log = ReadWhole(path);
    EXPECT_EQ(log.find("old"), std::string::npos) << log;
    EXPECT_NE(log.find(":new\r\n"), std::string::npos) << log;
    DeleteFileA(path.c_str());
}

// Another copy of the game holds its log open, as the game holds it.
TEST(WindowsLog, ALogThatARunningCopyHoldsIsLeftAloneAndTheNextNameTaken) {
    const std::string path = "ARunningCopysLog.txt";
    const std::string next = "ARunningCopysLog-2.txt";
    HANDLE running = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(running, "the first copy's line\r\n", 23, &written, nullptr));
    ASSERT_EQ(OpenLog(path.c_str()), 0);
    WriteLog("the second copy's line");
    CloseLog();
    CloseHandle(running);
    EXPECT_EQ(ReadWhole(path), "the first copy's line\r\n");
    const std::string second = ReadWhole(next);
    EXPECT_NE(second.find(":(" + path + " is being written by another copy of the game)\r\n"), std::string::npos)
        << second;
    EXPECT_NE(second.find(":the second copy's line\r\n"), std::string::npos) << second;

    // Once the first copy has ended, the next start writes the log afresh under its own name.
    ASSERT_EQ(OpenLog(path.c_str()), 0);
    WriteLog("a later start");
    CloseLog();
    const std::string later = ReadWhole(path);
    EXPECT_EQ(later.find("first copy"), std::string::npos) << later;
    EXPECT_NE(later.find(":a later start\r\n"), std::string::npos) << later;
    DeleteFileA(path.c_str());
    DeleteFileA(next.c_str());
}

// Windows refuses to rename onto a file that any program holds open: one that only reads it (a viewer) is no
// copy of the game, and the log says so.
TEST(WindowsLog, ALogAnotherProgramReadsIsNoOtherCopys) {
    const std::string path = "AViewedLog.txt";
    const std::string next = "AViewedLog-2.txt";
    std::ofstream(path, std::ios::binary) << "the last run's\r\n";
    HANDLE viewer = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    ASSERT_EQ(OpenLog(path.c_str()), 0);
    CloseLog();
    CloseHandle(viewer);
    EXPECT_EQ(ReadWhole(path), "the last run's\r\n");
    const std::string second = ReadWhole(next);
    EXPECT_EQ(second.find("another copy"), std::string::npos) << second;
    EXPECT_NE(second.find(":(" + path + " could not be replaced (error 5); this log is written beside it)\r\n"),
              std::string::npos)
        << second;
    DeleteFileA(path.c_str());
    DeleteFileA(next.c_str());
}

// Windows refuses to rename onto a read-only file (ERROR_ACCESS_DENIED), where Wine 8 renames all the same: the
// tests' MoveFileExW refuses as Windows does (cmake/windows_tests.cmake wraps it).
TEST(WindowsLog, AReadOnlyOldLogIsReplacedAsAnyOther) {
    const std::string path = "AReadOnlyOldLog.txt";
    const std::string other = "AReadOnlyOldLog-other.txt";
    std::ofstream(path, std::ios::binary) << "old contents\r\n";
    std::ofstream(other, std::ios::binary) << "other\r\n";
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_FALSE(MoveFileExW(L"AReadOnlyOldLog-other.txt", L"AReadOnlyOldLog.txt", MOVEFILE_REPLACE_EXISTING))
        << "refused, as on Windows";
    DeleteFileA(other.c_str());
    ASSERT_EQ(OpenLog(path.c_str()), 0);
    WriteLog("new");
    CloseLog();
    const std::string log = ReadWhole(path);
    EXPECT_EQ(log.find("old"), std::string::npos) << log;
    EXPECT_EQ(log.find("another copy"), std::string::npos) << log;
    EXPECT_NE(log.find(":new\r\n"), std::string::npos) << log;
    EXPECT_FALSE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) << "a log of the game's own";
    EXPECT_EQ(GetFileAttributesA("AReadOnlyOldLog-2.txt"), INVALID_FILE_ATTRIBUTES) << "no log beside it";
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    DeleteFileA("AReadOnlyOldLog-2.txt");
}

TEST(WindowsLog, AFolderInTheWayMeansNoLogAndNoHarm) {
    const std::string path = "AFolderInTheWay.txt";
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_EQ(OpenLog(path.c_str()), -1);
    EXPECT_EQ(WriteLog("nowhere"), -1);
    EXPECT_TRUE(RemoveDirectoryA(path.c_str())) << "the folder is left empty";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("AFolderInTheWay*", &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "no other log beside it: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

}  // namespace

// MoveFileExW as Windows has it: a rename onto a read-only file is refused.
extern "C" {
extern decltype(&MoveFileExW) __real___imp_MoveFileExW;
static BOOL WINAPI MoveFileExAsWindowsDoes(LPCWSTR from, LPCWSTR to, DWORD flags) {
    const DWORD attributes = to ? GetFileAttributesW(to) : INVALID_FILE_ATTRIBUTES;
    if ((flags & MOVEFILE_REPLACE_EXISTING) && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return __real___imp_MoveFileExW(from, to, flags);
}
decltype(&MoveFileExW) __wrap___imp_MoveFileExW = MoveFileExAsWindowsDoes;
}
