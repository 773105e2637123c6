// Log.txt on POSIX: the file, made afresh without following links, and the monotonic clock its lines count
// from. The lines themselves are formatted by the core.
#include "log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
// Copies of the game that may write their logs side by side in one folder.
constexpr int kMaxLogsInOneFolder = 9;
}  // namespace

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

// True when a running copy holds the log at name: each copy keeps its log locked for as long as it writes it.
static bool IsHeldByRunningCopy(const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    const bool held = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_SH | LOCK_NB) != 0 &&
                      errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// "Log.txt" becomes "Log-2.txt" for n = 2: the name beside it for the n-th copy running in one folder.
static std::string NameLogFor(const std::string& path, int n) {
    std::string name = path;
    if (n == 1) return name;
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : name.size();
    return name.insert(at, "-" + std::to_string(n));
}

// Held while a copy picks and creates its log, so that two copies starting in one folder take turns: the
// folder's own lock, which needs no file of ours in it. -1 where the folder cannot be opened (then unguarded).
static int LockFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenLog(const char* path) {
    CloseLog();
    clock_gettime(CLOCK_MONOTONIC, &logFile.start);
    logFile.depth = 0;
    const int folder = LockFolderOf(path);
    // A copy running on another display from the same folder keeps its Log.txt: this one writes Log-2.txt
    // beside it (or -3, ...), and says so in its first line. Whatever else stands at the name (a link is
    // removed, not followed) makes way for a file of our own; O_EXCL with O_NOFOLLOW refuses anything that
    // appears there meanwhile.
    int n = 1;
    while (n <= kMaxLogsInOneFolder && IsHeldByRunningCopy(NameLogFor(path, n))) ++n;
    if (n > kMaxLogsInOneFolder) {
        if (folder >= 0) close(folder);
        return -1;
    }
    const std::string name = NameLogFor(path, n);
    unlink(name.c_str());
    logFile.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (logFile.fd >= 0) flock(logFile.fd, LOCK_EX | LOCK_NB);
    if (folder >= 0) close(folder);
    if (logFile.fd >= 0 && n > 1) WriteLog("(%s is being written by another copy of the game)", path);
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
