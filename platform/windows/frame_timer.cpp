// Frame pacing on the performance counter. The waits sleep on a waitable timer (CreateWaitableTimerExW with
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 and later; elsewhere an ordinary one with the
// system's timer resolution raised to 1 ms by timeBeginPeriod), never spin; the arithmetic and the waits are
// the core's. Depends on kernel32 and winmm.
#include "windows/frame_timer.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include "core/frame_presenting.h"
#include "log.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static struct {
    HANDLE timer = nullptr;
    bool highResolution = false;
    bool periodRaised = false;
    LARGE_INTEGER frequency = {};
} frameTimer;

static long long ReadClock() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return ConvertTicksToNanoseconds(now.QuadPart, frameTimer.frequency.QuadPart);
}

static void SleepUntil(long long due) {
    const long long wait = due - ReadClock();
    if (wait <= 0 || !frameTimer.timer) return;
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = -(wait / 100);  // relative, in 100 ns units
    if (dueTime.QuadPart == 0) return;
    if (SetWaitableTimer(frameTimer.timer, &dueTime, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(frameTimer.timer, INFINITE);
}

bool StartFramePacing(FramePacing pacing, int refreshRate) {
    QueryPerformanceFrequency(&frameTimer.frequency);
    if (!frameTimer.timer) {
        frameTimer.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                                  TIMER_ALL_ACCESS);
        frameTimer.highResolution = frameTimer.timer != nullptr;
        if (!frameTimer.timer) {
            frameTimer.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
            frameTimer.periodRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
        }
    }
    StartPacingOnClock(pacing, refreshRate, ReadClock, SleepUntil);
    return frameTimer.timer != nullptr;
}

void EndFramePacing() {
    if (frameTimer.timer) CloseHandle(frameTimer.timer);
    if (frameTimer.periodRaised) timeEndPeriod(1);
    frameTimer.timer = nullptr;
    frameTimer.periodRaised = false;
    frameTimer.highResolution = false;
}

void NoteFrameShown() {
    if (NotePresentReturnedNow())
        WriteLog("DwmFlush does not wait for the vertical blank; frames paced by a timer from now on");
}

bool IsHighResolutionTimer() {
    return frameTimer.highResolution;
}

void DescribeClockNow(char* text, size_t size) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    snprintf(text, size, "performance counter %.6f s",
             static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart));
}
