// Descriptors 0, 1 and 2 kept taken. Started with them closed (`game >&- 2>&-`), the next files opened would
// get those numbers, and whatever a library prints to stderr would be written into them: into Log.txt.
// SIGPIPE ignored: a write to a pipe or socket whose other end is gone (the X server's connection cut before
// the first request, a reader of stderr gone) fails with EPIPE, which the writer handles, instead of ending the
// program at once.
#include "linux/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

void OpenStandardStreams() {
    signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number, which is this one: those below it are open by now.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}
