// The window surface's pixels as the surface path writes them: for every RGB565 value the core's widening
// (each component's top bits repeated into the new low bits) is within one step of what SDL's blitter gave
// when it did the conversion, in the same channels, and exact at both ends: SDL's tables make white's green
// 254, ours keep white white.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frame_conversion.h"

namespace {

TEST(WindowFormat, OurWideningIsWithinAStepOfSdlsBlitterForEveryValue) {
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        std::vector<uint16_t> all(65536);
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
        std::vector<uint32_t> bySdl(all.size());
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(all.data(), 256, 256, 16, 512, SDL_PIXELFORMAT_RGB565);
        SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(bySdl.data(), 256, 256, 32, 1024, format);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        ASSERT_EQ(SDL_BlitSurface(from, nullptr, to, nullptr), 0);
        SDL_FreeSurface(from);
        SDL_FreeSurface(to);

        std::vector<unsigned char> ours(all.size() * 4);
        ConvertRgb565ToXrgb8888(all.data(), ours.data(), all.size());
        std::vector<uint32_t> oursWide(all.size());
        memcpy(oursWide.data(), ours.data(), ours.size());
        for (size_t i = 0; i < all.size(); ++i) {
            for (int shift : {0, 8, 16}) {
                const int mine = (oursWide[i] >> shift) & 0xFF, sdls = (bySdl[i] >> shift) & 0xFF;
                ASSERT_LE(std::abs(mine - sdls), 1) << "value " << i << ", bits " << shift << " to " << shift + 7;
            }
            if (format == SDL_PIXELFORMAT_ARGB8888) {
                ASSERT_EQ(oursWide[i] >> 24, 0xFFu) << "value " << i;
            }
        }
        EXPECT_EQ(oursWide[0x0000] & 0xFFFFFF, 0x000000u);
        EXPECT_EQ(oursWide[0xFFFF] & 0xFFFFFF, 0xFFFFFFu);
    }
}

}  // namespace
