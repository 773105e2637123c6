// The log's line format: "<milliseconds since the log opened>:", a tab per open group, the message, CR LF.
// Portable C++ only: the core's log (core/log_writer.h) formats its lines so; the system's part keeps the file
// and the clock.
#pragma once
#include <cstdarg>
#include <cstddef>

// The log calls this for every line: the line in `line` (not terminated), cut to fit `size` bytes with its
// CR LF kept; its length in bytes.
int FormatLogLine(char* line, size_t size, long milliseconds, int depth, const char* format, va_list arguments);

// WriteLog (log.h), as the core's steps that log what they did on the system's behalf (the start's first line,
// the loaders' results) are handed it. A typedef, so that the compiler checks the formats through it too.
typedef int (*WriteLogFunction)(const char* format, ...) __attribute__((format(printf, 1, 2)));
