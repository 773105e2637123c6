// What the loaders accept from a user's files before any decoder sees them: sizes, lengths and the one format.
// Portable C++ only.
#pragma once
#include <cstddef>

// The largest picture or sound file read at all, far above anything the game has.
constexpr size_t kMaxAssetFileBytes = 64u << 20;
// Pictures declaring more pixels than this are refused before anything is allocated for them: 4096 x 4096,
// far beyond any background or sprite sheet of a 600 x 400 game, is 32 MiB decoded.
constexpr unsigned long long kMaxPicturePixels = 16ull << 20;
// A picture decoder calls this with the size a file declares, before it decodes a pixel: false, with the
// reason in reason, for more than kMaxPicturePixels.
bool CheckDeclaredPictureSize(unsigned long width, unsigned long height, char* reason, size_t reasonSize);
// The longest sound decoded: ten minutes is 100 MiB of samples at 44.1 kHz stereo.
constexpr double kMaxSoundSeconds = 600.0;
// The most voices one sound may ask for; far more than any sound needs.
constexpr int kMaxVoices = 256;

// The sound loader calls this before decoding: true when the bytes begin as MP3 does (an ID3 tag or an MPEG
// layer III frame header). Nothing else reaches a decoder.
bool LooksLikeMp3(const unsigned char* bytes, size_t size);
