// The default font on GDI: CreateFontW for ＭＳ ゴシック with a 16-pixel cell, weight 600, SHIFTJIS_CHARSET,
// NONANTIALIASED_QUALITY and fixed pitch; where that cannot be made, the same name with DEFAULT_CHARSET, then
// the system's default GUI face. Each character is rasterised once by GetGlyphOutlineW (GGO_BITMAP: 1 bit per
// pixel, rows padded to 32 bits, most significant bit first) and handed to the core's glyph cache as it is:
// GDI already draws weight 600, so the core's own emboldening is not wanted here: the font the core's DrawText
// and MeasureText (core/glyph_text.h) draw and measure with. Depends on gdi32.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/glyph_text.h"
#include "core/glyphs.h"
#include "log.h"
#include "windows/gdi_font.h"
#include "windows/wide_text.h"

namespace {
constexpr int kCellHeight = 16;
constexpr wchar_t kFace[] = L"ＭＳ ゴシック";
}  // namespace

static struct {
    bool finishing = false;  // started, and what was found not yet logged by a draw or a measure
    // What StartText found, kept for the log until the first draw or measure, as the other systems, whose font
    // loads in the background, log it.
    char note[512] = "";
    HDC dc = nullptr;  // a memory device context the font is selected into
    HFONT font = nullptr;
    bool ownFont = false;  // made by us (a stock font is not deleted)
    HGDIOBJ previousFont = nullptr;
    int baseline = 0;  // from the top of the cell
    int boldExtra = 0;  // what GDI's synthesised bold adds to each advance, taken off again
} text;

static HFONT CreateGameFont(BYTE charset) {
    return CreateFontW(kCellHeight, 0, 0, 0, 600, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, kFace);
}

// The advance of one character in a font, or 0.
static int MeasureAdvance(HFONT font, UINT character) {
    HGDIOBJ previous = SelectObject(text.dc, font);
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics = {};
    const DWORD result = GetGlyphOutlineW(text.dc, character, GGO_METRICS, &metrics, 0, nullptr, &identity);
    SelectObject(text.dc, previous);
    return result == GDI_ERROR ? 0 : metrics.gmCellIncX;
}

// The font made and selected, what it is noted, and its note marked for the log. False when there is no font at
// all (text then draws nothing).
static bool MakeFont() {
    text.finishing = true;
    text.dc = CreateCompatibleDC(nullptr);
    if (!text.dc) {
        snprintf(text.note, sizeof text.note, "Font: no device context to draw glyphs in (error %lu)",
                 GetLastError());
        return false;
    }
    const char* how = "SHIFTJIS_CHARSET";
    text.font = CreateGameFont(SHIFTJIS_CHARSET);
    text.ownFont = text.font != nullptr;
    if (!text.font) {
        how = "DEFAULT_CHARSET";
        text.font = CreateGameFont(DEFAULT_CHARSET);
        text.ownFont = text.font != nullptr;
    }
    if (!text.font) {
        how = "the system's default face";
        text.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    if (!text.font) {
        snprintf(text.note, sizeof text.note, "Font: no font could be made; text draws nothing");
        return false;
    }
    // GDI makes weight 600 of a regular face by emboldening it, which also widens every advance by a pixel; the
    // game lays out its texts in 16-pixel full-width characters, so the regular face's advances are kept.
    if (text.ownFont) {
        const BYTE charset = strcmp(how, "SHIFTJIS_CHARSET") == 0 ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
        HFONT regular = CreateFontW(kCellHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, kFace);
        if (regular) {
            const int bold = MeasureAdvance(text.font, 0xFF23);
            const int normal = MeasureAdvance(regular, 0xFF23);
            if (bold > normal && normal > 0 && bold - normal <= 2) text.boldExtra = bold - normal;
            DeleteObject(regular);
        }
    }
    text.previousFont = SelectObject(text.dc, text.font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(text.dc, &metrics);
    text.baseline = static_cast<int>(metrics.tmAscent);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(text.dc, LF_FACESIZE, face);
    snprintf(text.note, sizeof text.note,
             "Font: %s asked for with %s, given %s (weight %ld, height %ld), baseline %d of %d%s",
             ConvertWideToUtf8(kFace).c_str(), how, ConvertWideToUtf8(face).c_str(), metrics.tmWeight,
             metrics.tmHeight, text.baseline, kCellHeight,
             text.boldExtra ? ", emboldened by GDI (advances kept at the regular face's)" : "");
    return true;
}

int StartText() {
    EndText();
    MakeFont();
    return 0;
}

// The first draw or measure calls this: what StartText found logged, once. True when text can be drawn.
bool MakeFontReady() {
    if (text.finishing) {
        WriteLog("%s", text.note);
        text.finishing = false;
    }
    return text.font != nullptr;
}

void EndText() {
    ClearGlyphCache(0);
    if (text.dc && text.previousFont) SelectObject(text.dc, text.previousFont);
    if (text.font && text.ownFont) DeleteObject(text.font);
    if (text.dc) DeleteDC(text.dc);
    text = {};
}

int GetFontBaseline() {
    return text.baseline;
}

// One character through GetGlyphOutlineW: its bitmap as a glyph (rows packed to whole bytes), or a glyph that
// only advances for spaces and characters the face has no outline for.
Glyph RasteriseFontGlyph(long codePoint) {
    Glyph glyph;
    if (codePoint < 0 || codePoint > 0xFFFF) return glyph;
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics = {};
    const UINT character = static_cast<UINT>(codePoint);
    const DWORD size = GetGlyphOutlineW(text.dc, character, GGO_BITMAP, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR) return glyph;
    glyph.advance = metrics.gmCellIncX - text.boldExtra;
    // Spaces only move the pen.
    if (size == 0 || codePoint == 0x20 || codePoint == 0x3000) return glyph;
    std::vector<unsigned char> bits(size);
    if (GetGlyphOutlineW(text.dc, character, GGO_BITMAP, &metrics, size, bits.data(), &identity) == GDI_ERROR)
        return glyph;
    const int width = static_cast<int>(metrics.gmBlackBoxX);
    const int rows = static_cast<int>(metrics.gmBlackBoxY);
    const int sourcePitch = ((width + 31) / 32) * 4;
    if (width <= 0 || rows <= 0 || static_cast<size_t>(sourcePitch) * rows > bits.size()) return glyph;
    glyph.width = width;
    glyph.rows = rows;
    glyph.pitch = (width + 7) / 8;
    glyph.left = metrics.gmptGlyphOrigin.x;
    glyph.top = metrics.gmptGlyphOrigin.y;
    glyph.bits.resize(static_cast<size_t>(glyph.pitch) * rows);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < glyph.pitch; ++x)
            glyph.bits[static_cast<size_t>(y) * glyph.pitch + x] = bits[static_cast<size_t>(y) * sourcePitch + x];
    }
    return glyph;
}
