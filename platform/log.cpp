// Log.txt: one line per event, stamped with the milliseconds since the log was opened.
#include "log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

static struct {
    int fd = -1;
    int depth = 0;
    timespec start = {};
} logFile;

static long MillisecondsSinceOpen() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - logFile.start.tv_sec) * 1000 + (now.tv_nsec - logFile.start.tv_nsec) / 1000000;
}

int OpenLog(const char* path) {
    CloseLog();
    clock_gettime(CLOCK_MONOTONIC, &logFile.start);
    logFile.depth = 0;
    // Remove whatever stands at the path (a link is removed, not followed), then create the file afresh;
    // O_EXCL with O_NOFOLLOW refuses anything that appears there meanwhile.
    unlink(path);
    logFile.fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return logFile.fd >= 0 ? 0 : -1;
}

int CloseLog() {
    if (logFile.fd < 0) return -1;
    close(logFile.fd);
    logFile.fd = -1;
    return 0;
}

int WriteLog(const char* format, ...) {
    if (logFile.fd < 0) return -1;
    char line[1024];
    int length = snprintf(line, sizeof line, "%ld:", MillisecondsSinceOpen());
    const int room = static_cast<int>(sizeof line) - 2;  // CR LF always fit
    for (int i = 0; i < logFile.depth && length < room; ++i) line[length++] = '\t';
    va_list arguments;
    va_start(arguments, format);
    int message = vsnprintf(line + length, static_cast<size_t>(room - length + 1), format, arguments);
    va_end(arguments);
    if (message > 0) length += message < room - length ? message : room - length;
    line[length++] = '\r';
    line[length++] = '\n';
    return write(logFile.fd, line, static_cast<size_t>(length)) == length ? 0 : -1;
}

void BeginLogGroup() {
    ++logFile.depth;
}

void EndLogGroup() {
    if (logFile.depth > 0) --logFile.depth;
}
