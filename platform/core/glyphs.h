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

// A system's rasteriser: the glyph of one character, called once per character the cache does not hold yet.
using RasteriseCharacter = Glyph (*)(long codePoint);
// The system's decoding of the text's next character, as DecodeShiftJisChar: the bytes it takes (0 at the end)
// and its code point, or -1 for a byte that is no character.
using DecodeCharacter = int (*)(const char* text, long* codePoint);
// The font's start and end call this: forget every glyph and every text laid out with them (the cache keeps
// room for `expected` characters).
void ClearGlyphCache(size_t expected);

// Text drawing calls this per character: the set bits of a glyph into the drawing target with its pen at
// (penX, cellTop + baseline), skipping pixels outside the buffer.
void DrawGlyph(const Glyph& glyph, long long penX, long long cellTop, int baseline, uint16_t color);
// The system's DrawText calls this once its font is ready: Shift-JIS text with the top-left corner of its line
// at (x, y), each character's glyph from the cache (rasterised on first use) drawn and the pen moved on by its
// advance; a byte that is no character takes no room. A text is kept laid out once drawn or measured (its
// glyphs and their pen positions, for 16 texts of up to 128 bytes, the oldest replaced by a new one once all
// are taken), so that drawing it again decodes nothing, looks up no glyph and allocates nothing.
void DrawGlyphText(long long x, long long y, const char* shiftJis, int baseline, uint16_t color,
                   DecodeCharacter decode, RasteriseCharacter rasterise);
// The system's MeasureText calls this once its font is ready: the width the text's glyphs advance the pen by,
// at most INT_MAX.
int MeasureGlyphText(const char* shiftJis, DecodeCharacter decode, RasteriseCharacter rasterise);
