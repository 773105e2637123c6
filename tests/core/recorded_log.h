// The log of the core's tests, in place of a system's: what the code under test logs handed to the test as
// text, without times.
#pragma once
#include <string>

enum class LogEvent {
    Opened,  // OpenLog, its path as the text
    Closed,  // CloseLog
    Line,    // WriteLog: a tab per open group, then the line
};

// A test calls this before it runs the code under test: every OpenLog, CloseLog and line from then on handed
// to `record` (nothing is kept where it is null).
void RecordLogWith(void (*record)(LogEvent event, const std::string& text));
