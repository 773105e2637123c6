// The steps of the platform's start and end that each system carries out its own way, in the order the core's
// StartPlatform calls them (platform_start.cpp), and the end at once when the display goes away. A system's
// steps file (linux/linux_steps.cpp, windows/windows_steps.cpp, web/web_steps.cpp) fills one table from its
// parts and hands it over through MakeSystemSteps; an entry left null is a step the system has nothing for, and
// the core calls a no-op there. Each end copes with its start having failed or never run: the core unwinds from
// the step that failed, that step's end included.
#pragma once
#include <string>

#include "core/screen_mode.h"

// What claimSingleCopy found.
enum class SingleCopyClaim {
    Claimed,    // this is now the only copy with that caption
    Unguarded,  // the claim could not be made for a reason other than another copy: this copy runs, unguarded
    Refused,    // another copy holds it: this one ends at once
};

struct PlatformSteps {
    // StartPlatform calls this first of all, before the caption is converted or any file is opened: what the
    // whole process needs of its system. Nothing ends it. (Linux: standard streams kept taken.)
    void (*prepareProcess)();
    // StartPlatform calls this next, with the caption as UTF-8, before the log opens, so that a second copy
    // touches nothing of the first's. For Unguarded, *why holds the log's words for it, which the core follows
    // with "; another copy could start too".
    SingleCopyClaim (*claimSingleCopy)(const char* caption, std::string* why);
    // StartPlatform calls this when the claim was Refused, and then ends: the copy tells its player, if it can.
    void (*tellCopyRefused)();
    // StartPlatform calls this in the log's start group: what the system's other parts stand on (Linux: the
    // X11 error handling; Windows: COM). False ends the start.
    bool (*startServices)();
    // StartPlatform calls this with the recorded settings and the caption as UTF-8: the window made, not yet
    // shown (on a page: the title). The core then starts the drawing buffers. False ends the start.
    bool (*startWindow)(const ScreenMode& mode, const char* caption);
    // StartPlatform calls this once the drawing buffers are there: how frames are shown and paced, logged.
    bool (*startPresenting)();
    // StartPlatform calls this once frames can be shown: the pointer followed in the window.
    void (*startMouse)();
    // StartPlatform calls this once the platform counts as running: the sound device (on Windows, the picture
    // and sound decoders first). 0, or -1 where there is none: the start goes on either way, the game silent.
    int (*startSound)();
    // StartPlatform calls this last in the start group: the system's events listened to.
    void (*startEvents)();
    // StartPlatform calls these after the start group, before "Started": the window shown, then black in it
    // (the front buffer shown).
    void (*revealWindow)();
    void (*showFrontBuffer)();
    // StartPlatform calls this next, before "Started": the default font starts loading, in the background where
    // the system can (the first DrawText or MeasureText waits for it). 0; where none can be had, text draws
    // nothing.
    int (*startText)();

    // EndPlatform calls the ends in reverse: endEvents, endText (the font, started after the window was shown),
    // endSound, endMouse, endPresenting, endWindow, endServices. StartPlatform calls the
    // ends of the steps it got to, in the same order, when one fails.
    void (*endEvents)();
    void (*endText)();
    void (*endSound)();
    void (*endMouse)();
    void (*endPresenting)();
    void (*endWindow)();
    void (*endServices)();
    // EndPlatform calls this last, after the log has closed; so do a refused start and the end at once.
    void (*releaseSingleCopy)();

    // StartPlatform calls this when a step failed: how the display went away, if that is why (the end then is
    // EndPlatformAtOnce's), else null.
    const char* (*findDisplayLost)();
};

// The core's StartPlatform calls this at each start: the steps of the system this program was built for.
PlatformSteps MakeSystemSteps();

// The exit status when the display went away: -1, as when the platform cannot start.
constexpr int kDisplayLostExitCode = 255;

// A system's part calls this when the display went away (the X server or the Wayland compositor ended: a
// crash, a logout, a dropped forwarded display), while the game runs or while it starts, with how it went
// ("the connection to the X server was lost"). Logs it, finishes the log ("Start failed" while starting,
// "Ended" once started), lets the single copy go and ends the process with kDisplayLostExitCode at once,
// running no destructor: other threads may be busy, and nothing may touch the display's connection again.
[[noreturn]] void EndPlatformAtOnce(const char* how);
