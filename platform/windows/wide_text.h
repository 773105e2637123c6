// The game's Shift-JIS strings as Windows wants them: UTF-16 through code page 932, and UTF-16 back to UTF-8
// for the log. Windows types stay inside platform/windows/.
#pragma once
#include <string>

// The caption, the single-copy name and file paths call this: the Shift-JIS bytes as UTF-16, bad bytes left
// out. Paths keep their '\' separators, which Windows takes as they are.
std::wstring ConvertShiftJisToWide(const char* text);
// The log calls this for names Windows gives us (font faces, devices): UTF-16 as UTF-8.
std::string ConvertWideToUtf8(const wchar_t* text);
// The steps call this for the caption, which the core hands them as UTF-8: UTF-8 as UTF-16.
std::wstring ConvertUtf8ToWide(const char* text);
