// Hostile files made at test time, byte by byte, the same for every system's loaders and for the core's checks.
#pragma once
#include <vector>

// What each empty scan of MakeEmptyScansJpeg holds after its header.
enum class ScanData {
    kNothing,
    // A reserved marker, FF 50, then FE FE, under a restart interval of one block: libjpeg, finding it where
    // a restart marker is due, looks for the next marker from there (the next scan's), while a reader that
    // takes FE FE for the marker's length leaps over thousands of scans.
    kReservedMarker,
};
// A progressive greyscale JPEG of the given size made of nothing but empty DC scans: each is ten bytes (14
// with a reserved marker), and each makes a decoder pass over the whole picture.
std::vector<unsigned char> MakeEmptyScansJpeg(int width, int height, int scans, ScanData data = ScanData::kNothing);

// An MP3 stream of silent MPEG-2.5 frames (8 kHz mono, 8 kbit/s, 72 bytes and 72 ms each), the first of them
// carrying a Xing header whose frame count claims the whole stream is claimedFrames long.
std::vector<unsigned char> MakeSilentMp3(int frames, int claimedFrames);

// The crafted pictures every system's picture loader is given, and what it must make of each: the same limits
// and the same words everywhere.
struct CraftedPictureCase {
    int width, height, scans;
    const char* reason;  // the refusal's words, or empty: loaded
    ScanData data = ScanData::kNothing;
};
inline constexpr CraftedPictureCase kCraftedPictureCases[] = {
    {64, 64, 20, ""},
    {64, 64, 100, ""},
    {64, 64, 101, "it has more than the 100 scans a picture may have"},
    {4096, 4096, 1, ""},
    {2048, 2048, 5000, "it has more than the 100 scans a picture may have"},
    {8192, 8192, 1, "it declares 8192 x 8192 pixels, more than the 16777216 a picture may have"},
    {4097, 4096, 1, "it declares 4097 x 4096 pixels"},
    {8192, 8192, 5000, "it declares 8192 x 8192 pixels"},
    // 280 KB that a walk reading a length after every marker took for a handful of scans.
    {64, 64, 20000, "it has more than the 100 scans a picture may have", ScanData::kReservedMarker},
};

// The crafted sounds every system's sound loader is given: a header claiming more than ten minutes is refused
// before decoding; a stream longer than it claims is refused once ten minutes are decoded.
struct CraftedSoundCase {
    int frames, claimedFrames;
    bool loaded;  // refused otherwise, as lasting more than the 600 s a sound may last
};
inline constexpr CraftedSoundCase kCraftedSoundCases[] = {
    {100, 100, true},    // 7.2 s, as claimed
    {8000, 100, true},   // 9.6 minutes, though 7.2 s are claimed
    {9000, 100, false},  // 10.8 minutes, though 7.2 s are claimed
    {100, 9000, false},  // refused from the header alone
};
