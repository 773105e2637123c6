// Log.txt on a page: the lines kept by the page, which also writes each to the console and saves them all as
// Log.txt (CR LF) when the player asks; the clock is the page's performance.now(): the output the core's log
// (core/log_writer.h) writes its lines to. Depends on page.js (Module.page).
#include <emscripten.h>

#include "core/log_writer.h"

EM_JS(void, StartPageLog, (), {
    if (Module.page) Module.page.startLog();
});
EM_JS(void, AddPageLogLine, (const char* line, int length), {
    const text = UTF8ToString(line, length);
    if (Module.page) Module.page.addLogLine(text);
});
EM_JS(double, ReadPageClock, (), { return performance.now(); });

long long ReadLogClock() {
    return static_cast<long long>(ReadPageClock() * 1e6);
}

bool OpenLogOutput(const char* /*path*/) {
    StartPageLog();
    return true;
}

void CloseLogOutput() {}

bool WriteLogOutput(const char* line, int length) {
    AddPageLogLine(line, length);
    return true;
}
