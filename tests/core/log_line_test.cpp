// The log's line format: milliseconds, a colon, a tab per group, the message, CR LF, and long lines cut.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "core/log_line.h"

namespace {

// Runs FormatLogLine with a limit of size bytes, which must not exceed the 2048 of the local
// array. The string is built from the returned length, so it needs no terminating null and a wrong
// length shows up in the comparisons.
std::string Format(size_t size, long milliseconds, int depth, const char* format, ...) {
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    const int length = FormatLogLine(line, size, milliseconds, depth, format, arguments);
    va_end(arguments);
    return std::string(line, static_cast<size_t>(length));
}

TEST(LogLine, StampTabsMessageAndCrLf) {
    struct Case {
        long milliseconds;
        int depth;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "0:sound 3\r\n"},
        {17, 1, "17:\tsound 3\r\n"},
        {123456, 3, "123456:\t\t\tsound 3\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Format(1024, c.milliseconds, c.depth, "sound %d", 3), c.expected);
    }
}

TEST(LogLine, ALongMessageIsCutButKeepsItsCrLf) {
    const std::string message(3000, 'x');
    // The 64 bytes are 4 of stamp and tabs, 58 of the message and 2 of CR LF, leaving none for a
    // terminating null.
    const std::string line = Format(64, 5, 2, "%s", message.c_str());
    EXPECT_EQ(line.size(), 64u);
    EXPECT_EQ(line.substr(0, 4), "5:\t\t");
    EXPECT_EQ(line.substr(62), "\r\n");
    // Searching from index 4 proves bytes 4 to 61 are all message, with no gap before the CR.
    EXPECT_EQ(line.find_first_not_of('x', 4), 62u);
}

}  // namespace
