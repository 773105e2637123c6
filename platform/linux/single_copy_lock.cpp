// The single-copy lock: an flock on a file in a folder only this user can write to, the same for all of them.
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

// One folder per user, whatever the environment says, so that every copy of a user looks in the same place:
// the user's runtime folder that the system makes at login, else a private folder of our own in /tmp.
static std::string FindLockFolder() {
    const std::string runtime = "/run/user/" + std::to_string(geteuid());
    if (IsPrivateFolder(runtime)) return runtime;
    std::string folder = "/tmp/orukademu-" + std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string NameDisplayServer(const char* display, const char* wayland) {
    if (!display || !*display) return std::string("wayland ") + (wayland ? wayland : "");
    // [protocol/][host]:[:]number[.screen]; the screen does not make another server, nor does the protocol
    // of a local connection.
    std::string name = display;
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos) return "x11 " + name;
    std::string host = name.substr(0, colon);
    std::string protocol;
    const size_t slash = host.find('/');
    if (slash != std::string::npos && name[0] != '/') {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    size_t end = colon + 1;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    if (end == colon + 1 || (end < name.size() && name[end] != '.')) return "x11 " + name;
    for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (host == "unix" || (host.empty() && (protocol.empty() || protocol == "unix" || protocol == "local"))) {
        host.clear();
    } else if (!protocol.empty() && protocol != "tcp" && protocol != "inet") {
        host = protocol + "/" + host;
    }
    return "x11 " + host + ":" + name.substr(colon + 1, end - colon - 1);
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
