// The picture every floor shows, on Linux and on Windows: 600 x 400 RGB565.
#pragma once
#include <cstdint>
#include <vector>

namespace floor_program {

constexpr int kWidth = 600;
constexpr int kHeight = 400;

// A gradient computed at start, in place of the game's JPEG, so that a floor's start-up holds no decoding at
// all (the decoders' own times are measured apart and added to it).
inline std::vector<uint16_t> MakePicture() {
    std::vector<uint16_t> picture(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int red = x * 31 / (kWidth - 1), green = y * 63 / (kHeight - 1), blue = (x + y) & 31;
            picture[static_cast<size_t>(y) * kWidth + x] = static_cast<uint16_t>(red << 11 | green << 5 | blue);
        }
    }
    return picture;
}

}  // namespace floor_program
