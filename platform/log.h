// Log.txt: the platform's record of start-up, what it found, what failed, and the end.
#pragma once

// StartPlatform calls this first: removes the old log at path and starts a new one (never through a link).
int OpenLog(const char* path);
// EndPlatform calls this last.
int CloseLog();
// Anyone calls this to add a line: "<milliseconds since open>:", a tab per open group, the message, CR LF.
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Anyone calls these around a run of lines that belong together; they indent those lines by one tab.
void BeginLogGroup();
void EndLogGroup();
