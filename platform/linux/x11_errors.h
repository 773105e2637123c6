// What the platform does when the X server refuses a request or goes away, in place of Xlib's own handlers,
// which print to stderr and exit() while other threads still run.
#pragma once

// The exit status when the display went away: -1, as when the platform cannot start.
constexpr int kDisplayLostExitCode = 255;

// StartPlatform calls this before anything connects to the X server: Xlib's handlers are the whole process's,
// so every connection has ours from its first byte, SDL's and the short one that reads the X resources. A
// refused request is logged and the game goes on; a lost connection is logged, the log finished ("Start
// failed" while starting, "Ended" once started) and the single-copy lock released, and the process ends with
// kDisplayLostExitCode at once, without running any destructor. StartPlatform calls it again once SDL's video
// is up, which puts a handler of its own for refused requests in front of ours: ours goes back in front.
void StartX11ErrorHandling();
// StartPlatform and EndPlatform call this once SDL's video has ended, with it every connection: Xlib's handlers
// are back.
void EndX11ErrorHandling();
