// The glyph cache, the texts laid out with it, and drawing glyphs into the drawing target.
// Depends on nothing but the C++ library.
#include "core/glyphs.h"

#include <climits>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace {
// Texts kept laid out, and the longest kept (in bytes, the terminator not counted). The game draws three;
// a longer text, or one more than there is room for, is decoded and looked up as it is drawn.
constexpr int kLaidOutTexts = 16;
constexpr size_t kLaidOutBytes = 128;

// A character of a laid-out text that draws something: its glyph and where the pen stands, from the text's x.
struct PlacedGlyph {
    const Glyph* glyph;
    long long pen;
};

// A text drawn or measured before, with the decoder and rasteriser it was laid out by: what each of its
// characters draws, and how far its glyphs advance the pen. A character takes a byte at least, so the glyphs
// always fit.
struct LaidOutText {
    size_t length = 0;
    char bytes[kLaidOutBytes];
    DecodeCharacter decode = nullptr;
    RasteriseCharacter rasterise = nullptr;
    int glyphCount = 0;
    PlacedGlyph glyphs[kLaidOutBytes];
    long long width = 0;
};
}  // namespace

static struct {
    // A glyph's address stays the same while the map grows (it moves only its buckets), so laid-out texts
    // may point at glyphs.
    std::unordered_map<long, Glyph> glyphs;
    LaidOutText texts[kLaidOutTexts];
    int textCount = 0;  // texts[0 .. textCount) hold texts
    int nextReplaced = 0;  // once all hold one, the slot the next new text takes, in turn
    int lastFound = 0;     // where the last text was found: a frame draws the same few texts again and again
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
    glyphCache.textCount = 0;
    glyphCache.nextReplaced = 0;
    glyphCache.lastFound = 0;
    std::unordered_map<long, Glyph>().swap(glyphCache.glyphs);
    if (expected > 0) glyphCache.glyphs.reserve(expected);
}

static bool IsText(const LaidOutText& laidOut, const char* text, size_t length, DecodeCharacter decode,
                   RasteriseCharacter rasterise) {
    return laidOut.length == length && laidOut.decode == decode && laidOut.rasterise == rasterise &&
           memcmp(laidOut.bytes, text, length) == 0;
}

// The text laid out: found among those kept, or decoded, its glyphs found (rasterised on first use) and kept
// in a free slot, else in place of the one kept longest. Null for a text too long to keep.
static const LaidOutText* LayOutText(const char* text, DecodeCharacter decode, RasteriseCharacter rasterise) {
    const size_t length = strnlen(text, kLaidOutBytes + 1);
    if (length > kLaidOutBytes) return nullptr;
    const int count = glyphCache.textCount;
    for (int i = 0, at = glyphCache.lastFound; i < count; ++i, at = at + 1 < count ? at + 1 : 0) {
        if (IsText(glyphCache.texts[at], text, length, decode, rasterise)) {
            glyphCache.lastFound = at;
            return &glyphCache.texts[at];
        }
    }
    int slot;
    if (count < kLaidOutTexts) {
        slot = glyphCache.textCount++;
    } else {
        slot = glyphCache.nextReplaced;
        glyphCache.nextReplaced = (slot + 1) % kLaidOutTexts;
    }
    LaidOutText& laidOut = glyphCache.texts[slot];
    // Emptied first: should a rasteriser throw, the slot holds no half-made text.
    laidOut.length = 0;
    laidOut.decode = nullptr;
    laidOut.glyphCount = 0;
    long long pen = 0;
    long codePoint;
    const char* at = text;
    for (int taken; (taken = decode(at, &codePoint)) != 0; at += taken) {
        if (codePoint < 0) continue;
        const Glyph& glyph = FindGlyph(codePoint, rasterise);
        if (glyph.rows > 0) laidOut.glyphs[laidOut.glyphCount++] = PlacedGlyph{&glyph, pen};
        pen += glyph.advance;
    }
    memcpy(laidOut.bytes, text, length);
    laidOut.length = length;
    laidOut.decode = decode;
    laidOut.rasterise = rasterise;
    laidOut.width = pen;
    glyphCache.lastFound = slot;
    return &laidOut;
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

static void DrawGlyphTextNoted(long long x, long long y, const char* shiftJis, int baseline, uint16_t color,
                               DecodeCharacter decode, RasteriseCharacter rasterise) {
    if (const LaidOutText* laidOut = LayOutText(shiftJis, decode, rasterise)) {
        for (int i = 0; i < laidOut->glyphCount; ++i) {
            const PlacedGlyph& placed = laidOut->glyphs[i];
            DrawGlyph(*placed.glyph, x + placed.pen, y, baseline, color);
        }
        return;
    }
    long long pen = x;
    long codePoint;
    for (int taken; (taken = decode(shiftJis, &codePoint)) != 0; shiftJis += taken) {
        if (codePoint < 0) continue;
        const Glyph& glyph = FindGlyph(codePoint, rasterise);
        DrawGlyph(glyph, pen, y, baseline, color);
        pen += glyph.advance;
    }
}

static void RedrawGlyphText(const DrawCall& call) {
    DrawGlyphText(call.x, call.y, call.text, call.values[0], static_cast<uint16_t>(call.values[1]),
                  reinterpret_cast<DecodeCharacter>(call.means[0]), reinterpret_cast<RasteriseCharacter>(call.means[1]));
}

void DrawGlyphText(long long x, long long y, const char* shiftJis, int baseline, uint16_t color,
                   DecodeCharacter decode, RasteriseCharacter rasterise) {
    // The glyphs a rasteriser gives a code point are the same each time: the call names its pixels.
    if (StartDrawCall(DrawCall{DrawCallText, x, y, {baseline, color, 0},
                               {reinterpret_cast<DrawMeans>(decode), reinterpret_cast<DrawMeans>(rasterise)}, shiftJis,
                               RedrawGlyphText})) {
        DrawGlyphTextNoted(x, y, shiftJis, baseline, color, decode, rasterise);
    }
    EndDrawCall();
}

int MeasureGlyphText(const char* shiftJis, DecodeCharacter decode, RasteriseCharacter rasterise) {
    if (const LaidOutText* laidOut = LayOutText(shiftJis, decode, rasterise))
        return laidOut->width < INT_MAX ? static_cast<int>(laidOut->width) : INT_MAX;
    long long width = 0;
    long codePoint;
    for (int taken; (taken = decode(shiftJis, &codePoint)) != 0 && width < INT_MAX; shiftJis += taken) {
        if (codePoint >= 0) width += FindGlyph(codePoint, rasterise).advance;
    }
    return width < INT_MAX ? static_cast<int>(width) : INT_MAX;
}
