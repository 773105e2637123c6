// The single-copy lock: an flock on a file in a folder only this user can write to.
// The kernel releases it however the holder ends, kill -9 included; another user's files cannot block it.
#include "linux/single_copy_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

static struct {
    int fd = -1;
} singleCopy;

// A folder of this user's own: not a link, owned by us, closed to others.
static bool IsPrivateFolder(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 077) == 0;
}

static std::string FindLockFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
    std::string folder = "/tmp/orukademu-" + std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::string();
}

int ClaimSingleCopy(const char* identity) {
    if (singleCopy.fd >= 0) return 0;
    std::string folder = FindLockFolder();
    if (folder.empty()) return 1;
    // The identity may hold any bytes; the file is named by its FNV-1a hash.
    uint64_t hash = 14695981039346656037ull;
    for (const char* c = identity; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    char name[64];
    snprintf(name, sizeof name, "/orukademu-%016llx.lock", static_cast<unsigned long long>(hash));
    int fd = open((folder + name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? -1 : 1;
    }
    singleCopy.fd = fd;
    return 0;
}

void ReleaseSingleCopy() {
    if (singleCopy.fd < 0) return;
    // The file stays: removing it could let a starting copy lock a name that is about to vanish.
    close(singleCopy.fd);
    singleCopy.fd = -1;
}
