// What the platform does when the X server refuses a request or goes away, in place of Xlib's own handlers,
// which print to stderr and exit() while other threads still run.
#pragma once

// The exit status when the display went away: -1, as when the platform cannot start.
constexpr int kDisplayLostExitCode = 255;

// StartPlatform calls this once SDL's video is up: a refused request is logged and the game goes on; a lost
// connection is logged, the log closed and the single-copy lock released, and the process ends with
// kDisplayLostExitCode at once, without running any destructor.
void StartX11ErrorHandling();
// EndPlatform calls this before the video ends: Xlib's handlers are back.
void EndX11ErrorHandling();
