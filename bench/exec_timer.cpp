// Notes the monotonic clock, then becomes the program it is given (same process, same pid), so that the time
// from exec to a program's first frame can be measured from outside.
// Usage: exec_timer STAMP_FILE PROGRAM [ARGUMENTS...]
// STAMP_FILE receives one line: "<seconds>.<microseconds> <pid>", the clock read just before the exec.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s STAMP_FILE PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    FILE* stamp = fopen(argv[1], "w");
    if (!stamp) {
        fprintf(stderr, "exec_timer: %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(stamp, "%ld.%06ld %ld\n", static_cast<long>(now.tv_sec), now.tv_nsec / 1000,
            static_cast<long>(getpid()));
    fclose(stamp);
    execvp(argv[2], argv + 2);
    fprintf(stderr, "exec_timer: %s: %s\n", argv[2], strerror(errno));
    return 127;
}
