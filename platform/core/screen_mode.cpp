// The settings recorded before the start, and whether the platform runs.
// Depends on nothing but the C++ library.
#include "core/screen_mode.h"

#include "window.h"

// One record shared by every function here: the setters fill it until NotePlatformRunning(true)
// locks it, and NotePlatformRunning(false) lets them change it again, with the earlier values
// kept.
static struct {
    ScreenMode mode;
    bool running = false;
} screen;

int SetScreenMode(int width, int height, int colorDepth, int refreshRate) {
    // Checked before anything is stored, so a refused call leaves the previous mode whole; 8192
    // itself is accepted, 8193 is not. Colour depth and refresh rate are stored unchecked.
    if (screen.running || width <= 0 || height <= 0 || width > 8192 || height > 8192) return -1;
    screen.mode.width = width;
    screen.mode.height = height;
    screen.mode.colorDepth = colorDepth;
    screen.mode.refreshRate = refreshRate;
    return 0;
}

int ChangeWindowMode(bool windowed) {
    if (screen.running) return -1;
    screen.mode.windowed = windowed;
    return 0;
}

int SetWindowCaption(const char* caption) {
    if (screen.running || !caption) return -1;
    // Copies the text, so the caller's buffer need not outlive the call.
    screen.mode.caption = caption;
    return 0;
}

const ScreenMode& GetScreenMode() {
    // A reference to the live record, not a snapshot: later accepted settings show through it.
    return screen.mode;
}

void NotePlatformRunning(bool running) {
    screen.running = running;
}

bool IsPlatformRunning() {
    return screen.running;
}

void LogScreenModeStarting(const char* utf8Caption, WriteLogFunction writeLog) {
    // The caption comes as a parameter because the recorded one is Shift-JIS.
    writeLog("Starting \"%s\": %d x %d, %d bits, %s", utf8Caption, screen.mode.width, screen.mode.height,
             screen.mode.colorDepth, screen.mode.windowed ? "windowed" : "full screen");
}
