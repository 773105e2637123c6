// The default font from a glyph sheet (glyphs.bin), which tools/web/make_text_data writes with the Linux
// build's fontconfig, FreeType and the core's semi-bold: each character's set pixels as the Linux build's
// DrawText draws them, their place from the pen and the cell's top, and the pen's advance. The core caches and
// draws them as it does the Linux rasteriser's (core/glyph_text.h), so the page's texts are the Linux build's
// pixel for pixel.
// Little-endian: "OKGS", version (16 bits, 1), characters (32), the face's description's length (16) and
// its UTF-8 bytes; then per character, by rising code point: code point (32), left and top from the pen and
// the cell's top (signed 8 each), width, rows and advance (8 each), rows * ((width + 7) / 8) bytes of bits.
// Nothing follows the last character. A sheet that cannot be had or read is logged with its reason and told on
// the page's status line (page.h). Depends on fetch through page.js (Module.page.fetchWholeUnlessStalled, which
// gives up a stalled transfer and hands over the sheet page.js began to fetch while ▶ waited) and ASYNCIFY.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/glyph_text.h"
#include "core/glyphs.h"
#include "log.h"
#include "web/glyph_sheet.h"
#include "web/page.h"

namespace {
constexpr int kCellHeight = 16;
// Where the glyphs sit: any baseline does, as each glyph's top is stored from the cell's top.
constexpr int kBaseline = kCellHeight;

struct SheetEntry {
    long codePoint;
    int left;
    int rowFromTop;
    int width;
    int rows;
    int advance;
    size_t bits;  // offset into the sheet's bits
};
}  // namespace

EM_JS(void, StartFetchingSheet, (), {
    const url = new URL("glyphs.bin", document.baseURI).href;
    Module.webSheet = Module.page.fetchWholeUnlessStalled(url, {credentials: "same-origin"})
        .then(body => ({bytes: body.bytes}), error => ({error: error.message}));
});
// The fetched sheet's size (its bytes kept for CopySheetBytes), or -1 with the reason in reason.
EM_ASYNC_JS(double, WaitForSheet, (char* reason, int reasonSize), {
    const sheet = await Module.webSheet;
    Module.webSheet = sheet;
    if (sheet.error !== undefined) {
        stringToUTF8(sheet.error, reason, reasonSize);
        return -1;
    }
    return sheet.bytes.length;
});
EM_JS(void, CopySheetBytes, (void* to), {
    HEAPU8.set(Module.webSheet.bytes, to);
    Module.webSheet = null;
});

static struct {
    bool fetching = false;
    bool ready = false;
    std::vector<SheetEntry> entries;
    std::vector<unsigned char> bits;
    std::string description;
} text;

static unsigned ReadLittleEndian(const unsigned char* bytes, int count) {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

bool ReadGlyphSheet(const unsigned char* bytes, size_t size, std::string* error) {
    text.entries.clear();
    text.bits.clear();
    text.ready = false;
    if (size < 12 || std::string(reinterpret_cast<const char*>(bytes), 4) != "OKGS" ||
        ReadLittleEndian(bytes + 4, 2) != 1) {
        *error = "it is not a glyph sheet of this version";
        return false;
    }
    const size_t count = ReadLittleEndian(bytes + 6, 4);
    const size_t described = ReadLittleEndian(bytes + 10, 2);
    size_t at = 12;
    if (size - at < described) {
        *error = "it is cut short";
        return false;
    }
    text.description.assign(reinterpret_cast<const char*>(bytes + at), described);
    at += described;
    text.entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (size - at < 9) {
            *error = "it is cut short";
            return false;
        }
        SheetEntry entry;
        entry.codePoint = static_cast<long>(ReadLittleEndian(bytes + at, 4));
        entry.left = static_cast<signed char>(bytes[at + 4]);
        entry.rowFromTop = static_cast<signed char>(bytes[at + 5]);
        entry.width = bytes[at + 6];
        entry.rows = bytes[at + 7];
        entry.advance = bytes[at + 8];
        at += 9;
        const size_t length = static_cast<size_t>(entry.rows) * ((entry.width + 7) / 8);
        if (!text.entries.empty() && entry.codePoint <= text.entries.back().codePoint) {
            *error = "it is damaged: its characters are out of order";
            return false;
        }
        if (size - at < length) {
            *error = "it is cut short";
            return false;
        }
        entry.bits = text.bits.size();
        text.bits.insert(text.bits.end(), bytes + at, bytes + at + length);
        at += length;
        text.entries.push_back(entry);
    }
    if (at != size) {
        *error = "it is damaged: it goes on past its last character (" + std::to_string(size - at) + " bytes)";
        text.entries.clear();
        text.bits.clear();
        return false;
    }
    ClearGlyphCache(256);
    text.ready = true;
    return true;
}

const std::string& DescribeGlyphSheet() {
    return text.description;
}

int StartText() {
    EndText();
    StartFetchingSheet();
    text.fetching = true;
    return 0;
}

// Waits for the sheet, once, and logs what it holds.
bool MakeFontReady() {
    if (!text.fetching) return text.ready;
    text.fetching = false;
    char reason[256] = "";
    const double size = WaitForSheet(reason, sizeof reason);
    std::string error = size == 0 ? "it is empty" : reason;
    if (size > 0) {
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        CopySheetBytes(bytes.data());
        ReadGlyphSheet(bytes.data(), bytes.size(), &error);
    }
    if (text.ready) {
        WriteLog("Font: %s, from glyphs.bin (%zu characters)", text.description.c_str(), text.entries.size());
    } else {
        WriteLog("Font: glyphs.bin could not be loaded (%s); text will not be drawn", error.c_str());
        const std::string line = "The game's text could not be loaded (glyphs.bin: " + error +
                                 "); the game plays on without text.";
        ShowPageLine(line.c_str());
    }
    return text.ready;
}

void EndText() {
    text.fetching = false;
    text.ready = false;
    ClearGlyphCache(0);
    std::vector<SheetEntry>().swap(text.entries);
    std::vector<unsigned char>().swap(text.bits);
}

int GetFontBaseline() {
    return kBaseline;
}

// One character's glyph from the sheet; a character it does not have takes no room.
Glyph RasteriseFontGlyph(long codePoint) {
    const auto found = std::lower_bound(text.entries.begin(), text.entries.end(), codePoint,
                                        [](const SheetEntry& entry, long wanted) { return entry.codePoint < wanted; });
    Glyph glyph;
    if (found == text.entries.end() || found->codePoint != codePoint) return glyph;
    glyph.advance = found->advance;
    if (found->width == 0) return glyph;
    glyph.left = found->left;
    glyph.top = kBaseline - found->rowFromTop;
    glyph.width = found->width;
    glyph.rows = found->rows;
    glyph.pitch = (found->width + 7) / 8;
    const unsigned char* bits = text.bits.data() + found->bits;
    glyph.bits.assign(bits, bits + static_cast<size_t>(glyph.pitch) * glyph.rows);
    return glyph;
}
