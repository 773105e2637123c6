// What the platform does when the X server refuses a request or goes away, in place of Xlib's own handlers,
// which print to stderr and exit() while other threads still run.
#pragma once

// The steps call this before anything connects to the X server: Xlib's handlers are the whole process's, so
// every connection has ours from its first byte, SDL's and the short one that reads the X resources. A refused
// request is logged and the game goes on; a lost connection ends the process at once through the core's
// EndPlatformAtOnce, its log finished and the single-copy lock released. The steps call it again once SDL's
// video is up, which puts a handler of its own for refused requests in front of ours: ours goes back in front.
void StartX11ErrorHandling();
// The steps call this once SDL's video has ended, with it every connection: Xlib's handlers
// are back.
void EndX11ErrorHandling();
