// Preloaded into the game (LD_PRELOAD), flock keeps the rule of NFS, and of CIFS since Linux 5.5 (flock(2)):
// an exclusive lock only on a file open for writing, EBADF on any other.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern "C" int flock(int fd, int operation) {
    const int flags = fcntl(fd, F_GETFL);
    if ((operation & LOCK_EX) && flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return static_cast<int>(syscall(SYS_flock, fd, operation));
}
