// The default font: ＭＳ ゴシック, or the system's fixed-pitch Japanese Gothic in its place, found through
// fontconfig and rasterised once per character by FreeType into 1-bit bitmaps that the core makes into glyphs,
// caches and draws for the core's DrawText and MeasureText (core/glyph_text.h). Depends on fontconfig and
// FreeType.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/glyph_text.h"
#include "core/glyphs.h"
#include "linux/font.h"
#include "linux/tools_seam.h"
#include "log.h"

namespace {

// The character cell is 16 pixels high; a full-width character is 16 pixels wide in it.
constexpr int kCellHeight = 16;
constexpr int kPixelSize = 16;
// The face the game asks for, as Windows names it in Japanese and in English.
constexpr const char* kFamily = "ＭＳ ゴシック";
constexpr const char* kFamilyInEnglish = "MS Gothic";

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};
using PatternPointer = std::unique_ptr<FcPattern, PatternDeleter>;

// The font's loading thread, joined however it goes: should the process end through exit() while the face is
// still being looked for, the static destructors wait for it instead of aborting on a joinable thread.
struct LoaderThread {
    std::thread thread;
    ~LoaderThread() {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

static struct {
    bool started = false;
    bool fontconfigOpen = false;
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library;
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face;
    int baseline = 0;  // from the top of the cell
    bool faceLoaded = false;
    bool finishing = false;  // started, and not yet waited for by a draw or a measure
    std::vector<std::string> notes;
    // The face is looked for and opened on a thread of its own, from the end of the start on (fontconfig alone
    // takes longer than decoding the picture); the first draw waits for it. What it found is logged then.
    // Last, so that at exit it is joined before anything it writes to is destroyed.
    LoaderThread loader;
} text;

// What the loader found, kept for the log until the loader is done: the log belongs to the main thread.
static void NoteFont(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void NoteFont(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    text.notes.push_back(line);
}

// True when one of the pattern's family names is the one the game asks for.
static bool IsRequestedFamily(FcPattern* font) {
    FcChar8* family;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(kFamily)) == 0 ||
            FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(kFamilyInEnglish)) == 0)
            return true;
    }
    return false;
}

// True when the face has the characters the game's screens are written in: katakana, full-width letters, the
// ideographic space.
static bool CoversGameText(FcPattern* font) {
    FcCharSet* characters;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch) return false;
    return FcCharSetHasChar(characters, 0x30B9) && FcCharSetHasChar(characters, 0xFF23) &&
           FcCharSetHasChar(characters, 0x3000);
}

static bool IsFixedPitch(FcPattern* font) {
    int spacing;
    return FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL;
}

// fontconfig's best match for ＭＳ ゴシック at weight 600, with or without the Japanese character set; null
// unless the match really is that face (fontconfig always finds something).
static PatternPointer MatchRequestedFace(bool japanese) {
    PatternPointer pattern(FcPatternCreate());
    if (!pattern) return nullptr;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_DEMIBOLD);
    if (japanese) FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result;
    PatternPointer font(FcFontMatch(nullptr, pattern.get(), &result));
    if (!font || !IsRequestedFamily(font.get())) return nullptr;
    return font;
}

// The system's default Japanese face: the best fixed-pitch Gothic that has the game's characters, else the
// best face of any pitch that has them.
static PatternPointer MatchJapaneseGothic() {
    PatternPointer pattern(FcNameParse(reinterpret_cast<const FcChar8*>("monospace:lang=ja:spacing=mono")));
    if (!pattern) return nullptr;
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_DEMIBOLD);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!fonts) return nullptr;
    FcPattern* chosen = nullptr;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        if (!CoversGameText(font)) continue;
        if (IsFixedPitch(font)) {
            chosen = font;
            break;
        }
        if (!chosen) chosen = font;
    }
    if (!chosen) return nullptr;
    FcPatternReference(chosen);
    return PatternPointer(chosen);
}

// Opens the matched face at 16 pixels and places the baseline so the face's ascent and descent fill the cell.
static bool OpenFace(FcPattern* font) {
    FcChar8* file;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcChar8* family = nullptr;
    FcPatternGetString(font, FC_FAMILY, 0, &family);
    FT_Face face;
    if (FT_New_Face(text.library.get(), reinterpret_cast<const char*>(file), index, &face) != 0) {
        NoteFont("Font: could not open %s", reinterpret_cast<const char*>(file));
        return false;
    }
    text.face.reset(face);
    if (FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) {
        NoteFont("Font: %s has no %d-pixel size", reinterpret_cast<const char*>(file), kPixelSize);
        text.face.reset();
        return false;
    }
    const long ascent = face->ascender;
    const long depth = ascent - face->descender;
    text.baseline = depth > 0 ? static_cast<int>((kCellHeight * ascent * 2 + depth) / (depth * 2)) : kCellHeight;
    NoteFont("Font: %s (%s), baseline %d of %d", family ? reinterpret_cast<const char*>(family) : "?",
             reinterpret_cast<const char*>(file), text.baseline, kCellHeight);
    return true;
}

// The loader: fontconfig and FreeType up, the face found and opened. True when there is a face to draw with.
static bool LoadFace() {
    if (!FcInit()) {
        NoteFont("Font: fontconfig could not start");
        return false;
    }
    text.fontconfigOpen = true;
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        NoteFont("Font: FreeType could not start");
        return false;
    }
    text.library.reset(library);
    // ＭＳ ゴシック in the Japanese character set, then in the default one, then the system's Japanese Gothic.
    PatternPointer font = MatchRequestedFace(true);
    if (!font) font = MatchRequestedFace(false);
    if (!font) {
        NoteFont("Font: no %s here; looking for the system's Japanese Gothic", kFamily);
        font = MatchJapaneseGothic();
    }
    if (!font || !OpenFace(font.get())) {
        NoteFont("Font: no Japanese face found; text will not be drawn");
        text.library.reset();
        return false;
    }
    ClearGlyphCache(256);
    return true;
}

int StartText() {
    EndText();
    try {
        text.loader.thread = std::thread([] { text.faceLoaded = LoadFace(); });
    } catch (const std::system_error& error) {
        // No thread to be had (a process limit reached): the face is looked for here and now instead, and logged
        // as the thread's finds are.
        text.faceLoaded = LoadFace();
        char line[512];
        snprintf(line, sizeof line, "Font: looked for on the main thread, as no thread could be started (%s)",
                 error.what());
        text.notes.insert(text.notes.begin(), line);
    }
    text.finishing = true;
    return 0;
}

// Waits for the loader, once, and logs what it found. True when text can be drawn.
bool MakeFontReady() {
    if (text.finishing) {
        if (text.loader.thread.joinable()) text.loader.thread.join();
        for (const std::string& note : text.notes) WriteLog("%s", note.c_str());
        std::vector<std::string>().swap(text.notes);
        text.started = text.faceLoaded;
        text.finishing = false;
    }
    return text.started;
}

void EndText() {
    MakeFontReady();
    text.started = false;
    ClearGlyphCache(0);
    text.face.reset();
    text.library.reset();
    // No pattern of ours is alive here, so fontconfig can let go of its configuration and caches, unless another
    // library in the process uses it too: Pango, which libdecor's title bars on Wayland bring in, keeps its font
    // map and fontconfig's caches to the end, and FcFini under it aborts the process.
    void* pango = dlopen("libpango-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (pango) dlclose(pango);
    if (text.fontconfigOpen && !pango) FcFini();
    text.fontconfigOpen = false;
}

int GetFontBaseline() {
    return text.baseline;
}

// Hinted for monochrome, 1 bit per pixel, made semi-bold by the core.
Glyph RasteriseFontGlyph(long codePoint) {
    FT_Face face = text.face.get();
    if (FT_Load_Char(face, static_cast<FT_ULong>(codePoint), FT_LOAD_TARGET_MONO) != 0) return Glyph();
    FT_GlyphSlot slot = face->glyph;
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Spaces only move the pen.
    if (codePoint == 0x20 || codePoint == 0x3000 || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return MakeSemiBoldGlyph(nullptr, 0, 0, 0, 0, 0, advance);
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.pitch < 0)
        return MakeSemiBoldGlyph(nullptr, 0, 0, 0, 0, 0, advance);
    return MakeSemiBoldGlyph(bitmap.buffer, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows),
                             bitmap.pitch, slot->bitmap_left, slot->bitmap_top, advance);
}
