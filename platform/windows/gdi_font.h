// The default font on GDI, which DrawText and MeasureText (text.h) draw and measure with.
#pragma once

// EndPlatform calls this: releases the glyph cache, the font and its device context. The font itself is
// made at the first DrawText or MeasureText.
void EndText();
