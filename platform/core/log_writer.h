// The log (log.h) written the same on every system: each line stamped with the milliseconds since the log
// opened, indented by a tab per open group, formatted by log_line. Each system's part defines where the lines go
// and the clock they count from (below); what it has to say of how its log was made, it notes for the log's
// first lines.
#pragma once

// The system's part defines these four. OpenLog calls this, after CloseLog: the place the lines go made afresh
// for path (a file, never written through a link; the page's lines); false where there is none.
bool OpenLogOutput(const char* path);
// WriteLog calls this with each line, CR LF included: false where it was not all written.
bool WriteLogOutput(const char* line, int length);
// CloseLog calls this while the output is open.
void CloseLogOutput();
// OpenLog and WriteLog call this: the system's monotonic clock, in nanoseconds from some fixed point.
long long ReadLogClock();

// OpenLogOutput calls this for what the log should say first of how it was made (its name taken by another
// copy, a lock not had): the lines written, in turn, once the output is open.
void NoteLogOpening(const char* format, ...) __attribute__((format(printf, 1, 2)));
