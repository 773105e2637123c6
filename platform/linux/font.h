// Starting and ending the default font, which DrawText and MeasureText (text.h) draw and measure with.
#pragma once

// PresentFrame calls this after the first frame: starts finding and opening the default font, on a thread of
// its own, and returns 0 at once; the first DrawText or MeasureText waits for it. Where no face could be had,
// text draws nothing.
int StartText();
// EndPlatform calls this: releases the glyph cache and the face.
void EndText();
