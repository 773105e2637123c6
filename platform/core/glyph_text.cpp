// text.h over the system's font: the text decoded by encoding.h, laid out, drawn and measured by the glyph cache.
// Depends on nothing but the C++ library.
#include "core/glyph_text.h"

#include <cstdint>

#include "core/draw_buffers.h"
#include "core/glyphs.h"
#include "encoding.h"
#include "text.h"

int DrawText(int x, int y, const char* shiftJis, int color, int /*edgeColor*/) {
    if (!shiftJis || !MakeFontReady()) return -1;
    if (!HasDrawBuffer()) return -1;
    DrawGlyphText(x, y, shiftJis, GetFontBaseline(), static_cast<uint16_t>(color), DecodeShiftJisChar,
                  RasteriseFontGlyph);
    return 0;
}

int MeasureText(const char* shiftJis) {
    if (!shiftJis || !MakeFontReady()) return 0;
    return MeasureGlyphText(shiftJis, DecodeShiftJisChar, RasteriseFontGlyph);
}
