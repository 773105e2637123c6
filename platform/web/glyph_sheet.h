// The default font on a page: a glyph sheet the Linux build's own font code wrote at build time, with every
// character code page 932 has, drawn by the core as the Linux build draws them.
#pragma once
#include <cstddef>
#include <string>

// StartPlatform calls this last, once the canvas shows: starts loading the default font (fetching the sheet,
// glyphs.bin beside the page, or taking the fetch page.js began) and returns 0 at once; the first DrawText or
// MeasureText waits for it and logs what it holds. Where it cannot be had, text draws nothing, and the page's
// status line says why.
int StartText();
// EndPlatform calls this: releases the glyph cache and the sheet.
void EndText();
// StartText's fetch and the tests call this with the sheet's bytes: true once its glyphs are the font's, else
// false with the reason in error.
bool ReadGlyphSheet(const unsigned char* bytes, size_t size, std::string* error);
// The log's words for the face the sheet was made from, as the Linux build named it.
const std::string& DescribeGlyphSheet();
