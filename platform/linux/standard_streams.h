// Standard input, output and error, made sure of before the platform opens any file of its own.
#pragma once

// StartPlatform calls this first: descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
// no file the platform opens takes their place and a library's stray message cannot land in it; and SIGPIPE is
// ignored, so that a write to a connection whose other end is gone fails instead of ending the program.
void OpenStandardStreams();
