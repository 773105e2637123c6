// The log's line format: "<milliseconds since the log opened>:", a tab per open group, the message, CR LF.
// Portable C++ only: the system's part keeps the file and the clock.
#pragma once
#include <cstdarg>
#include <cstddef>

// The log calls this for every line: the line in `line` (not terminated), cut to fit `size` bytes with its
// CR LF kept; its length in bytes.
int FormatLogLine(char* line, size_t size, long milliseconds, int depth, const char* format, va_list arguments);
