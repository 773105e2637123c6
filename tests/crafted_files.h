// Hostile files made at test time, byte by byte, the same for every system's loaders and for the core's checks.
#pragma once
#include <vector>

// A progressive greyscale JPEG of the given size made of nothing but empty DC scans: each is ten bytes, and
// each makes a decoder pass over the whole picture.
std::vector<unsigned char> MakeEmptyScansJpeg(int width, int height, int scans);

// An MP3 stream of silent MPEG-2.5 frames (8 kHz mono, 8 kbit/s, 72 bytes and 72 ms each), the first of them
// carrying a Xing header whose frame count claims the whole stream is claimedFrames long.
std::vector<unsigned char> MakeSilentMp3(int frames, int claimedFrames);
