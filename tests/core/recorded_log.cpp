// log.h for the core's tests: each call handed to the test's recorder, the groups kept as tabs.
#include "recorded_log.h"

#include <cstdarg>
#include <cstdio>

#include "log.h"

// Formats each line, then puts it behind the depth that the group calls keep in one shared state,
// so a group's begin and end themselves record nothing.
static struct {
    void (*record)(LogEvent event, const std::string& text) = nullptr;
    int depth = 0;
} recordedLog;

void RecordLogWith(void (*record)(LogEvent event, const std::string& text)) {
    recordedLog.record = record;
    recordedLog.depth = 0;
}

int OpenLog(const char* path) {
    // Groups still open from an earlier log would otherwise tab in this one's lines.
    recordedLog.depth = 0;
    if (recordedLog.record) recordedLog.record(LogEvent::Opened, path);
    return 0;
}

int CloseLog() {
    if (recordedLog.record) recordedLog.record(LogEvent::Closed, "");
    return 0;
}

int WriteLog(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    // A line past 511 characters is cut, yet length counts it whole.
    const int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (recordedLog.record) {
        recordedLog.record(LogEvent::Line, std::string(static_cast<size_t>(recordedLog.depth), '\t') + line);
    }
    return length;
}

void BeginLogGroup() {
    ++recordedLog.depth;
}

void EndLogGroup() {
    // Below 0, WriteLog's cast to size_t would ask for a huge string.
    if (recordedLog.depth > 0) --recordedLog.depth;
}
