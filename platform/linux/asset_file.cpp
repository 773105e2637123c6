// Reads an asset file whole, refusing what is not a regular file before it could block.
#include "linux/asset_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/asset_loads.h"

namespace {
// Closes the descriptor however the read ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};
}  // namespace

AssetFile ReadAssetFile(const char* shiftJisPath, size_t maxBytes) {
    AssetFile file;
    if (!NameAssetFile(&file, shiftJisPath)) return file;
    const char* path = file.path.c_str();
    // Non-blocking, so that opening a FIFO returns at once; the type check below then refuses it.
    FileDescriptor descriptor{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (descriptor.fd < 0) {
        file.error = strerror(errno);
        return file;
    }
    struct stat status;
    if (fstat(descriptor.fd, &status) != 0) {
        file.error = strerror(errno);
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        file.error = S_ISDIR(status.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
        return file;
    }
    if (!MakeRoomForAssetFile(&file, static_cast<unsigned long long>(status.st_size), maxBytes)) return file;
    size_t done = 0;
    while (done < file.bytes.size()) {
        ssize_t got = read(descriptor.fd, file.bytes.data() + done, file.bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            file.error = strerror(errno);
            file.bytes.clear();
            return file;
        }
        if (got == 0) break;  // shrank while we read: keep what there is
        done += static_cast<size_t>(got);
    }
    FinishAssetFile(&file, done);
    return file;
}
