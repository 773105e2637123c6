// Text in the default font (text.h) drawn the same on every system: DrawText and MeasureText on the core's glyph
// cache (core/glyphs.h), over the system's font, which defines the three functions below: when it is ready,
// where its baseline sits and each character's glyph.
#pragma once
#include "core/glyphs.h"

// DrawText and MeasureText call this first, every time: the font made ready (waited for where it is being
// looked for, made where it is made at its first use) and what was found logged, once; true when text can be
// drawn.
bool MakeFontReady();
// DrawText calls this once the font is ready: the baseline, from the top of the 16-pixel cell.
int GetFontBaseline();
// The glyph cache calls this once per character it does not hold yet, once the font is ready: the character's
// glyph (from MakeSemiBoldGlyph, or one of the system's own); one that only advances, or an empty one, for a
// character the font does not draw.
Glyph RasteriseFontGlyph(long codePoint);
