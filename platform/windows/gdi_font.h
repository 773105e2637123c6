// The default font on GDI, which DrawText and MeasureText (text.h) draw and measure with.
#pragma once

// StartPlatform calls this last, once the window shows: starts loading the default font (made here, at once)
// and returns 0; the first DrawText or MeasureText logs what was found. Where no font could be made, text draws
// nothing.
int StartText();
// EndPlatform calls this: releases the glyph cache, the font and its device context.
void EndText();
