// Pictures: decoding the small JPEG files in fixtures/image (made by tools/make-test-fixtures-image.sh),
// refusing what cannot be shown, handles, and drawing clipped into the offscreen buffer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_hooks.h"
#include "crafted_files.h"
#include "core/asset_loads.h"
#include "core/pictures.h"
#include "core/rgb565.h"
#include "image.h"
#include "log.h"
#include "offscreen_draw_buffer.h"

namespace {

struct Rgb {
    int red, green, blue;
};

// A decoded picture as the tests expect it: djpeg's RGB output for the file, packed to RGB565.
struct ExpectedPicture {
    int width;
    int height;
    std::vector<uint16_t> pixels;
};

ExpectedPicture Packed(int width, int height, const std::vector<Rgb>& rgb) {
    ExpectedPicture picture{width, height, {}};
    for (const Rgb& c : rgb) picture.pixels.push_back(PackRgb565(c.red, c.green, c.blue));
    return picture;
}

// `djpeg -pnm pattern.jpg`: sixteen colours, black at (0, 1), (1, 2) and (2, 3).
const ExpectedPicture kPattern = Packed(4, 4, {
    {254, 0, 0}, {0, 255, 1}, {0, 0, 254}, {255, 255, 255},
    {0, 0, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 254},
    {255, 127, 0}, {0, 0, 0}, {128, 128, 128}, {1, 0, 128},
    {129, 0, 129}, {0, 128, 129}, {0, 0, 0}, {127, 128, 0},
});
// `djpeg -pnm gray.jpg`: one grey level per pixel, the same in all three channels.
const ExpectedPicture kGray = Packed(4, 2, {
    {0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255},
    {255, 255, 255}, {170, 170, 170}, {85, 85, 85}, {0, 0, 0},
});
// `djpeg -pnm cmyk.jpg`: djpeg turns the inverted CMYK into RGB as the loader does.
const ExpectedPicture kCmyk = Packed(4, 2, {
    {255, 0, 0}, {0, 254, 1}, {0, 0, 255}, {255, 255, 255},
    {0, 0, 0}, {255, 255, 1}, {127, 127, 127}, {255, 127, 0},
});

// What the target is filled with before a draw: a colour none of the fixtures has.
constexpr uint16_t kUntouched = 0x1234;

const std::string kFixtures = FIXTURES "/image/";

// Every pixel of the offscreen target: the picture's where it lands when drawn at (x, y), kUntouched
// elsewhere; with transparent set, black picture pixels leave kUntouched too.
testing::AssertionResult TargetShows(const ExpectedPicture& picture, int x, int y, bool transparent) {
    for (int ty = 0; ty < kOffscreenHeight; ++ty) {
        for (int tx = 0; tx < kOffscreenWidth; ++tx) {
            long long px = static_cast<long long>(tx) - x;
            long long py = static_cast<long long>(ty) - y;
            uint16_t expected = kUntouched;
            if (px >= 0 && px < picture.width && py >= 0 && py < picture.height) {
                uint16_t value = picture.pixels[static_cast<size_t>(py * picture.width + px)];
                if (!transparent || value != 0) expected = value;
            }
            uint16_t actual = ReadOffscreenPixel(tx, ty);
            if (actual != expected) {
                return testing::AssertionFailure() << "target pixel (" << tx << ", " << ty << ") is 0x" << std::hex
                                                   << actual << ", expected 0x" << expected;
            }
        }
    }
    return testing::AssertionSuccess();
}

class ImageTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/image-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        logPath = folder + "/Log.txt";
        ASSERT_EQ(OpenLog(logPath.c_str()), 0);
        FillOffscreen(kUntouched);
    }
    void TearDown() override {
        DeleteAllImages();
        CloseLog();
        std::filesystem::remove_all(folder);
    }
    // Whether one line of the log has both parts.
    bool LogHasLine(const std::string& part, const std::string& otherPart) {
        std::ifstream file(logPath);
        std::string line;
        while (std::getline(file, line)) {
            if (line.find(part) != std::string::npos && line.find(otherPart) != std::string::npos) return true;
        }
        return false;
    }
    std::string LogText() {
        std::ifstream file(logPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string folder;
    std::string logPath;
};

class ImageLoad : public ImageTest {};
class ImageHandles : public ImageTest {};
class ImageDraw : public ImageTest {};

TEST_F(ImageLoad, DecodesToDjpegsColoursPackedToRgb565) {
    struct Case {
        const char* file;
        const ExpectedPicture& expected;
    };
    const Case cases[] = {{"pattern.jpg", kPattern}, {"gray.jpg", kGray}, {"cmyk.jpg", kCmyk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FillOffscreen(kUntouched);
        int image = LoadImage((kFixtures + c.file).c_str());
        ASSERT_GE(image, 0);
        int width = -1, height = -1;
        EXPECT_EQ(GetImageSize(image, &width, &height), 0);
        EXPECT_EQ(width, c.expected.width);
        EXPECT_EQ(height, c.expected.height);
        EXPECT_EQ(DrawImage(0, 0, image, false), 0);
        EXPECT_TRUE(TargetShows(c.expected, 0, 0, false));
    }
}

TEST_F(ImageLoad, RefusesWhatCannotBeShownWithALogLine) {
    // Past the size any file is read at, without taking the disk space.
    const std::string huge = folder + "/huge-file.jpg";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, (64u << 20) + 1);
    struct Case {
        std::string path;
        const char* reason;  // part of the log line after the path
    };
    const Case cases[] = {
        {kFixtures + "missing.jpg", "No such file or directory"},
        {kFixtures + "empty.jpg", "the file is empty"},
        {folder, "it is a folder"},
        {kFixtures + "garbage.jpg", "JPEG datastream contains no image"},
        {kFixtures + "corrupt-header.jpg", "Unsupported JPEG data precision 12"},
        // Refused from the header alone: nothing is allocated for 900 million pixels.
        {kFixtures + "huge-header.jpg", "30000 x 30000 pixels"},
        {huge, "the file is larger than 67108864 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoadImage(c.path.c_str()), -1);
        EXPECT_TRUE(LogHasLine("could not load \"" + c.path + "\"", c.reason)) << LogText();
    }
    EXPECT_EQ(LoadImage(nullptr), -1);
}

// Found by the fuzzer: 1 x 12044 pixels, one component sampled 1 x 3. Decoded straight into the picture's own
// rows, libjpeg's RGB565 output ran past them.
TEST_F(ImageLoad, DecodesAOnePixelWideOddlySampledPictureWithinItsRows) {
    const int image = LoadImage((kFixtures + "one-pixel-wide-odd-sampling.jpg").c_str());
    ASSERT_GE(image, 0) << LogText();
    int width = 0, height = 0;
    GetImageSize(image, &width, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 12044);
    EXPECT_EQ(DrawImage(0, -12000, image, false), 0);
}

TEST_F(ImageLoad, RefusesPicturesThatWouldCostTooMuchToDecode) {
    for (const CraftedPictureCase& c : kCraftedPictureCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.scans << " scans"
                     << (c.data == ScanData::kReservedMarker ? ", each with a reserved marker" : ""));
        const std::vector<unsigned char> file = MakeEmptyScansJpeg(c.width, c.height, c.scans, c.data);
        const int image = LoadImageFromMemory(file.data(), file.size(), "crafted.jpg");
        if (!*c.reason) {
            EXPECT_GE(image, 0) << LogText();
            DeleteImage(image);
        } else {
            EXPECT_EQ(image, -1);
            EXPECT_TRUE(LogHasLine("could not load \"crafted.jpg\"", c.reason)) << LogText();
        }
    }
}

TEST_F(ImageLoad, OutOfMemoryIsARefusalNotAnAbort) {
    const std::vector<unsigned char> file = MakeEmptyScansJpeg(4096, 4096, 1);
    const std::string path = folder + "/large.jpg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    refuseAllocationsFrom = 1 << 20;
    const int fromMemory = LoadImageFromMemory(file.data(), file.size(), "large.jpg");
    refuseAllocationsFrom = 512;  // the file's bytes too
    const int fromFile = LoadImage(path.c_str());
    refuseAllocationsFrom = 0;
    EXPECT_EQ(fromMemory, -1);
    EXPECT_TRUE(LogHasLine("could not load \"large.jpg\"", "not memory enough")) << LogText();
    EXPECT_EQ(fromFile, -1);
    EXPECT_TRUE(LogHasLine("could not load \"" + path + "\"", "not memory enough")) << LogText();
}

TEST_F(ImageLoad, ShowsATruncatedFileWithAGreyTailAndAWarning) {
    std::string path = kFixtures + "truncated.jpg";
    int image = LoadImage(path.c_str());
    ASSERT_GE(image, 0);
    int width = 0, height = 0;
    GetImageSize(image, &width, &height);
    ASSERT_EQ(width, 8);
    ASSERT_EQ(height, 64);
    EXPECT_TRUE(LogHasLine("warning for \"" + path + "\"", "Premature end of JPEG file")) << LogText();
    EXPECT_TRUE(LogHasLine("loaded \"" + path + "\"", "shown as far as it decoded")) << LogText();
    DrawImage(0, 0, image, false);
    // As djpeg shows it: the first 16 rows decode to the file's orange, the rest is libjpeg's grey.
    for (int y = 0; y < height; ++y) {
        SCOPED_TRACE(y);
        uint16_t expected = y < 16 ? PackRgb565(255, 127, 0) : PackRgb565(128, 128, 128);
        for (int x = 0; x < width; ++x) EXPECT_EQ(ReadOffscreenPixel(x, y), expected);
    }
}

TEST_F(ImageLoad, OpensShiftJisPathsWithEitherSeparator) {
    // "画像/ソ.jpg" on disk; in Shift-JIS "ソ" is 83 5C, whose second byte is a '\' that separates nothing.
    std::filesystem::create_directory(folder + "/画像");
    std::filesystem::copy_file(kFixtures + "pattern.jpg", folder + "/画像/ソ.jpg");
    std::string backslashFolder = folder;
    for (char& c : backslashFolder) {
        if (c == '/') c = '\\';
    }
    const std::string paths[] = {
        backslashFolder + "\\\x89\xe6\x91\x9c\\\x83\x5c.jpg",
        folder + "/\x89\xe6\x91\x9c/\x83\x5c.jpg",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        FillOffscreen(kUntouched);
        int image = LoadImage(path.c_str());
        ASSERT_GE(image, 0);
        DrawImage(0, 0, image, false);
        EXPECT_TRUE(TargetShows(kPattern, 0, 0, false));
    }
    EXPECT_TRUE(LogHasLine("loaded \"" + folder + "/画像/ソ.jpg\"", "4 x 4")) << LogText();
}

TEST_F(ImageHandles, DeletedPicturesBecomeInvalid) {
    std::string pattern = kFixtures + "pattern.jpg";
    int first = LoadImage(pattern.c_str());
    int second = LoadImage((kFixtures + "gray.jpg").c_str());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);

    EXPECT_EQ(DeleteImage(first), 0);
    EXPECT_EQ(DeleteImage(first), -1);
    int width = 7, height = 7;
    EXPECT_EQ(GetImageSize(first, &width, &height), -1);
    EXPECT_EQ(DrawImage(0, 0, first, false), -1);
    EXPECT_EQ(CountOffscreenPixelsOtherThan(kUntouched), 0);
    EXPECT_EQ(DeleteImage(-1), -1);
    EXPECT_EQ(DeleteImage(second + 1000), -1);

    // The other picture is unaffected, and a new one gets a working handle.
    EXPECT_EQ(GetImageSize(second, &width, &height), 0);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    int third = LoadImage(pattern.c_str());
    ASSERT_GE(third, 0);
    EXPECT_NE(third, second);
    EXPECT_EQ(DrawImage(0, 0, third, false), 0);
    EXPECT_TRUE(TargetShows(kPattern, 0, 0, false));

    DeleteAllImages();
    EXPECT_EQ(GetImageSize(second, &width, &height), -1);
    EXPECT_EQ(GetImageSize(third, &width, &height), -1);
    EXPECT_EQ(DrawImage(0, 0, third, false), -1);
}

TEST_F(ImageDraw, ClipsAtEveryEdge) {
    int image = LoadImage((kFixtures + "pattern.jpg").c_str());
    ASSERT_GE(image, 0);
    struct Case {
        int x, y;
        int drawn;  // pixels of the target that change
    };
    const Case cases[] = {
        {0, 0, 16},     {10, 20, 16},  {-2, -2, 4},  {598, 398, 4},    {-3, 1, 4},
        {597, -3, 3},   {0, 398, 8},   {596, 396, 16}, {-4, 0, 0},     {600, 0, 0},
        {0, 400, 0},    {0, -4, 0},    {-2147483647 - 1, 0, 0},        {2147483647, 2147483647, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
        FillOffscreen(kUntouched);
        EXPECT_EQ(DrawImage(c.x, c.y, image, false), 0);
        EXPECT_EQ(CountOffscreenPixelsOtherThan(kUntouched), c.drawn);
        EXPECT_TRUE(TargetShows(kPattern, c.x, c.y, false));
    }
}

TEST_F(ImageDraw, TransparentLeavesBlackPixelsOut) {
    int image = LoadImage((kFixtures + "pattern.jpg").c_str());
    ASSERT_GE(image, 0);
    struct Case {
        int x, y;
        int drawn;
    };
    // Whole, and clipped so that only the first column (one black pixel in four) lands.
    const Case cases[] = {{5, 7, 13}, {599, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
        FillOffscreen(kUntouched);
        EXPECT_EQ(DrawImage(c.x, c.y, image, true), 0);
        EXPECT_EQ(CountOffscreenPixelsOtherThan(kUntouched), c.drawn);
        EXPECT_TRUE(TargetShows(kPattern, c.x, c.y, true));
    }
}

}  // namespace
