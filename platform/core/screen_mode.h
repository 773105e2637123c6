// What the entry point records before the start (the screen mode, windowed or full screen, the caption), kept
// for the system's start to read, and whether the platform runs. Portable C++ only: the core defines
// SetScreenMode, ChangeWindowMode and SetWindowCaption for every system.
#pragma once
#include <string>

#include "core/log_line.h"

// The settings as recorded; before any call, a 640 x 480 16-bit window at 60 Hz with no caption.
struct ScreenMode {
    int width = 640;
    int height = 480;
    int colorDepth = 16;
    int refreshRate = 60;  // a full-screen mode's; a window keeps the desktop's
    bool windowed = true;
    std::string caption;  // Shift-JIS, as the game gave it: each system converts it its own way
};

// StartPlatform calls this to make the window the settings ask for.
const ScreenMode& GetScreenMode();
// StartPlatform calls this once it has started, EndPlatform once it has ended: while the platform runs, the
// settings are refused (-1) and StartPlatform may not start it again.
void NotePlatformRunning(bool running);
bool IsPlatformRunning();
// StartPlatform calls this once the log is open, with the caption as UTF-8 and the system's WriteLog: the line
// that opens every log, naming the settings it starts with.
void LogScreenModeStarting(const char* utf8Caption, WriteLogFunction writeLog);
