// Standard input, output and error, made sure of before the platform opens any file of its own, and what a write
// to a pipe or socket whose reader has gone does.
#pragma once

// The start's first step calls this first: descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
// no file the platform opens takes their place and a library's stray message cannot land in it.
void OpenStandardStreams();
// The start's first step calls this next, before anything connects to the display: a write to a pipe or socket whose other
// end has gone (the X server's, cut; Xlib and XCB write without MSG_NOSIGNAL; a closed pipe on stdout) fails
// with EPIPE instead of ending the process silently by SIGPIPE, so that Xlib's I/O error handler ends the game
// as a lost display, its log finished.
void IgnoreBrokenPipes();
