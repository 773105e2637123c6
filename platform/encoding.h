// Shift-JIS (code page 932) text: characters for drawing, strings for captions, paths for files.
#pragma once
#include <cstddef>

// Text drawing calls this per character: the bytes it takes (0 at the end of the string, else 1 or 2) and its
// Unicode code point in *codePoint, or -1 there for a byte that is no character. Never reads past the terminator.
int DecodeShiftJisChar(const char* text, long* codePoint);
// The caption and the log call this: the whole string as UTF-8 in out (terminated); its length, or -1 when it
// does not fit. Bad bytes are left out.
int ConvertShiftJisToUtf8(const char* text, char* out, size_t outSize);
// File loaders call this: like ConvertShiftJisToUtf8, with each '\' that separates folders turned into '/'.
int ConvertShiftJisPath(const char* path, char* out, size_t outSize);
