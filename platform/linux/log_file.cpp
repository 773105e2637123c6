// Log.txt on POSIX: the file, made afresh without following links, and the monotonic clock its lines count
// from. The lines themselves are formatted by the core.
#include "log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "core/log_line.h"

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
    va_list arguments;
    va_start(arguments, format);
    const int length = FormatLogLine(line, sizeof line, MillisecondsSinceOpen(), logFile.depth, format, arguments);
    va_end(arguments);
    return write(logFile.fd, line, static_cast<size_t>(length)) == length ? 0 : -1;
}

void BeginLogGroup() {
    ++logFile.depth;
}

void EndLogGroup() {
    if (logFile.depth > 0) --logFile.depth;
}
