// log.h over the system's output and clock: the line format, the groups' depth and the notes of how the log was
// made, the same on every system. Depends on nothing but the C++ library.
#include "core/log_writer.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/log_line.h"
#include "log.h"

// The game's thread opens, closes and groups the log; a thread that decodes a sound writes its line too, so every
// step holds the lock (OpenLog's first lines are written under it).
static struct {
    std::mutex lock;
    bool open = false;
    int depth = 0;
    long long start = 0;  // on the system's log clock
    std::vector<std::string> notes;
} logWriter;

void NoteLogOpening(const char* format, ...) {
    // No longer message fits in a line.
    char note[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(note, sizeof note, format, arguments);
    va_end(arguments);
    logWriter.notes.push_back(note);
}

// A line at the log's depth. Under the lock.
static int WriteLogLine(const char* format, va_list arguments) {
    if (!logWriter.open) return -1;
    char line[1024];
    const long milliseconds = static_cast<long>((ReadLogClock() - logWriter.start) / 1000000);
    const int length = FormatLogLine(line, sizeof line, milliseconds, logWriter.depth, format, arguments);
    return WriteLogOutput(line, length) ? 0 : -1;
}

static int WriteNote(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = WriteLogLine(format, arguments);
    va_end(arguments);
    return written;
}

int OpenLog(const char* path) {
    CloseLog();
    std::lock_guard<std::mutex> hold(logWriter.lock);
    logWriter.start = ReadLogClock();
    logWriter.depth = 0;
    logWriter.notes.clear();
    logWriter.open = OpenLogOutput(path);
    std::vector<std::string> notes;
    notes.swap(logWriter.notes);
    if (!logWriter.open) return -1;
    for (const std::string& note : notes) WriteNote("%s", note.c_str());
    return 0;
}

int CloseLog() {
    std::lock_guard<std::mutex> hold(logWriter.lock);
    if (!logWriter.open) return -1;
    CloseLogOutput();
    logWriter.open = false;
    return 0;
}

int WriteLog(const char* format, ...) {
    std::lock_guard<std::mutex> hold(logWriter.lock);
    va_list arguments;
    va_start(arguments, format);
    const int written = WriteLogLine(format, arguments);
    va_end(arguments);
    return written;
}

void BeginLogGroup() {
    std::lock_guard<std::mutex> hold(logWriter.lock);
    ++logWriter.depth;
}

void EndLogGroup() {
    std::lock_guard<std::mutex> hold(logWriter.lock);
    if (logWriter.depth > 0) --logWriter.depth;
}
