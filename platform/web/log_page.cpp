// Log.txt on a page: the lines kept by the page, which also writes each to the console and saves them all as
// Log.txt (CR LF) when the player asks; the clock is the page's performance.now(). The lines themselves are
// formatted by the core. Depends on page.js (Module.page).
#include "log.h"

#include <emscripten.h>

#include <cstdarg>

#include "core/log_line.h"

EM_JS(void, StartPageLog, (), {
    if (Module.page) Module.page.startLog();
});
EM_JS(void, AddPageLogLine, (const char* line, int length), {
    const text = UTF8ToString(line, length);
    if (Module.page) Module.page.addLogLine(text);
});
EM_JS(double, ReadPageClock, (), { return performance.now(); });

static struct {
    bool open = false;
    int depth = 0;
    double start = 0;  // milliseconds on the page's clock
} logLines;

int OpenLog(const char* /*path*/) {
    logLines.open = true;
    logLines.depth = 0;
    logLines.start = ReadPageClock();
    StartPageLog();
    return 0;
}

int CloseLog() {
    if (!logLines.open) return -1;
    logLines.open = false;
    return 0;
}

int WriteLog(const char* format, ...) {
    if (!logLines.open) return -1;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    const long milliseconds = static_cast<long>(ReadPageClock() - logLines.start);
    const int length = FormatLogLine(line, sizeof line, milliseconds, logLines.depth, format, arguments);
    va_end(arguments);
    AddPageLogLine(line, length);
    return 0;
}

void BeginLogGroup() {
    ++logLines.depth;
}

void EndLogGroup() {
    if (logLines.depth > 0) --logLines.depth;
}
