// Starting and ending the default font, which DrawText and MeasureText (text.h) draw and measure with.
#pragma once

// StartPlatform calls this last, once the window shows: starts loading the default font (found and opened on a
// thread of its own) and returns 0 at once; the first DrawText or MeasureText waits for it and logs what was
// found. Where no face could be had, text draws nothing.
int StartText();
// EndPlatform calls this: releases the glyph cache and the face.
void EndText();
