// The font's characters as the game draws them: hard-edged 1-bit glyphs, cached, drawn into the drawing target.
// Portable C++ only: the system's rasteriser hands this file 1-bit bitmaps.
#pragma once
#include <vector>

#include "core/draw_buffers.h"

// One character as drawn: its 1-bit rows (most significant bit first), where they sit, and the pen's advance.
struct Glyph {
    std::vector<unsigned char> bits;
    int left = 0;  // from the pen to the first column
    int top = 0;   // from the baseline up to the first row
    int width = 0;
    int rows = 0;
    int pitch = 0;  // bytes per row
    int advance = 0;
};

// The rasteriser calls this with the font's 1-bit bitmap of a character (most significant bit first): the
// glyph with each set pixel doubled into the pixel on its right, so that a regular-weight face reads as the
// semi-bold the game asks for while its horizontal strokes stay one pixel thin and its edges hard.
Glyph MakeSemiBoldGlyph(const unsigned char* bits, int width, int rows, int pitch, int left, int top, int advance);

// Text drawing calls this for every character: its cached glyph, or null before it is rasterised.
const Glyph* FindCachedGlyph(long codePoint);
// Text drawing calls this after rasterising a character (once): the glyph as kept in the cache.
const Glyph& StoreGlyph(long codePoint, Glyph&& glyph);
// The font's start and end call this: forget every glyph (the cache keeps room for `expected` characters).
void ClearGlyphCache(size_t expected);

// Text drawing calls this per character: the set bits of a glyph into the drawing target with its pen at
// (penX, cellTop + baseline), skipping pixels outside the buffer.
void DrawGlyph(const Glyph& glyph, long long penX, long long cellTop, int baseline, uint16_t color);
