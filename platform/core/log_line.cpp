// Formatting one log line.
// Depends on nothing but the C++ library.
#include "core/log_line.h"

#include <cstdio>

int FormatLogLine(char* line, size_t size, long milliseconds, int depth, const char* format, va_list arguments) {
    if (size < 4) return 0;
    const int room = static_cast<int>(size) - 2;  // CR LF always fit
    int length = snprintf(line, static_cast<size_t>(room), "%ld:", milliseconds);
    if (length < 0) length = 0;
    if (length > room - 1) length = room - 1;
    for (int i = 0; i < depth && length < room; ++i) line[length++] = '\t';
    int message = vsnprintf(line + length, static_cast<size_t>(room - length + 1), format, arguments);
    if (message > 0) length += message < room - length ? message : room - length;
    line[length++] = '\r';
    line[length++] = '\n';
    return length;
}
