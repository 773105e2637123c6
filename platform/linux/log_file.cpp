// Log.txt on POSIX: the file, made afresh without following links, and the monotonic clock its lines count
// from: the output the core's log (core/log_writer.h) writes its lines to.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {
// Copies of the game that may write their logs side by side in one folder.
constexpr int kMaxLogsInOneFolder = 9;
// How long a starting copy waits for the lock on choosing the log's name, and between its tries. A copy holds
// it while it makes its log, a moment; whatever holds it a second is some other program.
constexpr long kNameLockWaitMilliseconds = 1000;
constexpr long kNameLockRetryMilliseconds = 5;
}  // namespace

#include "core/log_writer.h"

static struct {
    int fd = -1;
} logFile;

static long MillisecondsSince(const timespec& then) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
}

// True when a running copy holds the log at name: each copy keeps its log locked for as long as it writes it.
// A lock that cannot be read (flock failing otherwise than for a lock held) counts as held, so that a
// running copy's log is never taken for a stale one; except where no file in the folder can be locked at all
// (locksWork false), where a running copy's log cannot be told from a stale one, and leaving every one alone
// would only fill the folder with names until no log is written.
static bool IsHeldByRunningCopy(const std::string& name, bool locksWork) {
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    bool held = false;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_SH | LOCK_NB) != 0) {
        held = errno == EWOULDBLOCK || locksWork;
    }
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

// The lock on choosing the log's name, held while a copy picks and makes its log, so that two copies starting
// in one folder take turns: "Log.txt.lock" beside the log, a file of this user's own made closed to others,
// so that no other user can open it, let alone lock it (a folder's own flock would be anyone's who may read
// the folder), and that needs the folder written, not read; opened for writing, as NFS (and CIFS since Linux
// 5.5) locks a file exclusively only then. Its holder removes it before letting it go, so that it is there only
// while a copy chooses; a copy that opened it meanwhile finds, once it has the lock, that the name no longer
// leads to it, and starts again. Tried for a second at most: this user's other programs can hold it too, and
// after that the name is chosen without it.
enum class NameLock { kHeld, kBusy, kNoLocks, kUnusable };

static NameLock LockNameChoice(const std::string& name, int* held, int* error) {
    *held = -1;
    *error = 0;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            *error = errno;
            return NameLock::kUnusable;
        }
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != geteuid()) {
            close(fd);
            return NameLock::kUnusable;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && (*error = errno) == EWOULDBLOCK &&
               MillisecondsSince(start) < kNameLockWaitMilliseconds) {
            const timespec pause = {0, kNameLockRetryMilliseconds * 1000000};
            nanosleep(&pause, nullptr);
        }
        if (locked != 0) {
            // Where nothing can be locked no one holds it either: it goes, as it would after a choice.
            if (*error != EWOULDBLOCK) unlink(name.c_str());
            close(fd);
            return *error == EWOULDBLOCK ? NameLock::kBusy : NameLock::kNoLocks;
        }
        struct stat named;
        if (lstat(name.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            *held = fd;
            return NameLock::kHeld;
        }
        close(fd);
        if (MillisecondsSince(start) >= kNameLockWaitMilliseconds) {
            *error = EWOULDBLOCK;
            return NameLock::kBusy;
        }
    }
}

static void UnlockNameChoice(const std::string& name, int fd) {
    if (fd < 0) return;
    unlink(name.c_str());
    close(fd);
}

long long ReadLogClock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool OpenLogOutput(const char* path) {
    const std::string lockName = std::string(path) + ".lock";
    int lock;
    int error;
    const NameLock nameLock = LockNameChoice(lockName, &lock, &error);
    // A copy running on another display from the same folder keeps its Log.txt: this one writes Log-2.txt
    // beside it (or -3, ...), and says so in its first line. Whatever else stands at the name (a link is
    // removed, not followed) makes way for a file of our own; O_EXCL with O_NOFOLLOW refuses anything that
    // appears there meanwhile.
    int n = 1;
    while (n <= kMaxLogsInOneFolder && IsHeldByRunningCopy(NameLogFor(path, n), nameLock != NameLock::kNoLocks)) ++n;
    if (n > kMaxLogsInOneFolder) {
        UnlockNameChoice(lockName, lock);
        return false;
    }
    const std::string name = NameLogFor(path, n);
    unlink(name.c_str());
    logFile.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (logFile.fd >= 0) flock(logFile.fd, LOCK_EX | LOCK_NB);
    UnlockNameChoice(lockName, lock);
    if (logFile.fd < 0) return false;
    if (n > 1) NoteLogOpening("(%s is being written by another copy of the game)", path);
    if (nameLock == NameLock::kBusy) {
        NoteLogOpening("(%s was held by another program for over a second; this log's name was chosen without it)",
                       lockName.c_str());
    } else if (nameLock == NameLock::kNoLocks) {
        NoteLogOpening("(No file can be locked in this folder (%s): a copy started here on another display would "
                       "take this log's name)", strerror(error));
    } else if (nameLock == NameLock::kUnusable) {
        NoteLogOpening("(%s could not be used (%s); this log's name was chosen without it)", lockName.c_str(),
                       error ? strerror(error) : "it is not a file of this user's own");
    }
    return true;
}

void CloseLogOutput() {
    close(logFile.fd);
    logFile.fd = -1;
}

bool WriteLogOutput(const char* line, int length) {
    return write(logFile.fd, line, static_cast<size_t>(length)) == length;
}
