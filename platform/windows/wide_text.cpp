// The game's Shift-JIS strings as UTF-16 for Windows, through the core's decoding (encoding.h), and Windows'
// UTF-16 back as UTF-8 for the log. Depends on kernel32 only.
#include "windows/wide_text.h"

#include <windows.h>

#include <string>

#include "encoding.h"

std::wstring ConvertShiftJisToWide(const char* text) {
    std::wstring wide;
    long c;
    for (int taken; (taken = DecodeShiftJisChar(text, &c)) != 0; text += taken) {
        if (c >= 0) wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

std::string ConvertWideToUtf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(size) - 1);
    return utf8;
}

std::wstring ConvertUtf8ToWide(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (size <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], size);
    wide.resize(static_cast<size_t>(size) - 1);
    return wide;
}
