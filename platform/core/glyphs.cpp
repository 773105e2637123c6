// The glyph cache and drawing glyphs into the drawing target.
// Depends on nothing but the C++ library.
#include "core/glyphs.h"

#include <climits>
#include <unordered_map>
#include <utility>

static struct {
    std::unordered_map<long, Glyph> glyphs;
} glyphCache;

Glyph MakeSemiBoldGlyph(const unsigned char* bits, int width, int rows, int pitch, int left, int top, int advance) {
    Glyph glyph;
    glyph.advance = advance;
    if (bits == nullptr || width <= 0 || rows <= 0) return glyph;
    glyph.left = left;
    glyph.top = top;
    glyph.width = width + 1;
    glyph.rows = rows;
    glyph.pitch = (glyph.width + 7) / 8;
    glyph.bits.assign(static_cast<size_t>(glyph.pitch) * glyph.rows, 0);
    for (int row = 0; row < rows; ++row) {
        const unsigned char* source = bits + static_cast<long>(row) * pitch;
        unsigned char* target = glyph.bits.data() + static_cast<long>(row) * glyph.pitch;
        for (int column = 0; column < width; ++column) {
            if (!(source[column >> 3] & (0x80 >> (column & 7)))) continue;
            target[column >> 3] |= static_cast<unsigned char>(0x80 >> (column & 7));
            target[(column + 1) >> 3] |= static_cast<unsigned char>(0x80 >> ((column + 1) & 7));
        }
    }
    return glyph;
}

// The cached glyph of a character, rasterised on first use.
static const Glyph& FindGlyph(long codePoint, RasteriseCharacter rasterise) {
    auto found = glyphCache.glyphs.find(codePoint);
    if (found != glyphCache.glyphs.end()) return found->second;
    return glyphCache.glyphs.emplace(codePoint, rasterise(codePoint)).first->second;
}

void ClearGlyphCache(size_t expected) {
    std::unordered_map<long, Glyph>().swap(glyphCache.glyphs);
    if (expected > 0) glyphCache.glyphs.reserve(expected);
}

// Positions are 64-bit, as the picture blit's are: a pen near either end of int cannot overflow.
void DrawGlyph(const Glyph& glyph, long long penX, long long cellTop, int baseline, uint16_t color) {
    if (glyph.rows == 0) return;
    const long long left = penX + glyph.left;
    const long long top = cellTop + baseline - glyph.top;
    const long long bottom = top + glyph.rows;
    // Rows beyond int's range lie outside any buffer.
    if (bottom <= 0 || top > INT_MAX) return;
    const DrawBuffer buffer =
        GetDrawBufferRows(static_cast<int>(top < 0 ? 0 : top), static_cast<int>(bottom > INT_MAX ? INT_MAX : bottom));
    if (buffer.pixels == nullptr) return;
    for (int row = 0; row < glyph.rows; ++row) {
        const long long y = top + row;
        if (y < 0 || y >= buffer.height) continue;
        const unsigned char* bits = glyph.bits.data() + static_cast<long>(row) * glyph.pitch;
        uint16_t* line = buffer.pixels + y * buffer.pitch;
        for (int column = 0; column < glyph.width; ++column) {
            const long long x = left + column;
            if (x < 0 || x >= buffer.width) continue;
            if (bits[column >> 3] & (0x80 >> (column & 7))) line[x] = color;
        }
    }
}

void DrawGlyphText(long long x, long long y, const char* shiftJis, int baseline, uint16_t color,
                   DecodeCharacter decode, RasteriseCharacter rasterise) {
    long long pen = x;
    long codePoint;
    for (int taken; (taken = decode(shiftJis, &codePoint)) != 0; shiftJis += taken) {
        if (codePoint < 0) continue;
        const Glyph& glyph = FindGlyph(codePoint, rasterise);
        DrawGlyph(glyph, pen, y, baseline, color);
        pen += glyph.advance;
    }
}

int MeasureGlyphText(const char* shiftJis, DecodeCharacter decode, RasteriseCharacter rasterise) {
    long long width = 0;
    long codePoint;
    for (int taken; (taken = decode(shiftJis, &codePoint)) != 0 && width < INT_MAX; shiftJis += taken) {
        if (codePoint >= 0) width += FindGlyph(codePoint, rasterise).advance;
    }
    return width < INT_MAX ? static_cast<int>(width) : INT_MAX;
}
