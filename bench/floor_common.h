// What both floors share: the picture they show, the 60 Hz timer, and the line that marks the first frame.
// A floor is the least a program can do to show the game's screen: each frame clear a 600 x 400 RGB565 buffer,
// copy a 600 x 400 RGB565 picture into it and show it at 60 Hz.
#pragma once
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "floor_picture.h"

namespace floor_program {

constexpr long kPeriod = 1000000000L / 60;

inline timespec Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

inline long Between(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * 1000000000L + (to.tv_nsec - from.tv_nsec);
}

inline timespec Later(timespec time, long nanoseconds) {
    time.tv_nsec += nanoseconds;
    while (time.tv_nsec >= 1000000000L) {
        time.tv_nsec -= 1000000000L;
        ++time.tv_sec;
    }
    return time;
}

// Sleeps to an absolute time on the monotonic clock, one period after the last frame was due.
class Pacer {
public:
    Pacer() : due_(Now()) {}
    void Wait() {
        const timespec now = Now();
        if (Between(now, due_) > 0) {
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due_, nullptr) != 0) {
            }
        } else if (Between(due_, now) > kPeriod) {
            due_ = now;
        }
        due_ = Later(due_, kPeriod);
    }

private:
    timespec due_;
};

// The same line the game writes to its log, on standard output.
inline void PrintFirstFrame() {
    const timespec now = Now();
    printf("First frame shown (monotonic clock %ld.%06ld s)\n", static_cast<long>(now.tv_sec), now.tv_nsec / 1000);
    fflush(stdout);
}

inline double SecondsToRun(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 8.0;
    return seconds > 0 ? seconds : 8.0;
}

}  // namespace floor_program
