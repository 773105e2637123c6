// Xlib's error handlers of our own. Xlib's defaults print and exit(): a refused request would end the game for
// a mistake it can live with, and exit() with the font still loading on its thread aborts the process. A lost
// connection (the X server ended, the session logged out, a forwarded display dropped) cannot be lived with:
// Xlib ends the process if the handler returns, so it ends it itself, cleanly.
// Depends on Xlib, the log and the end on a lost display.
#include "linux/x11_errors.h"

#include <X11/Xlib.h>

#include "linux/display_lost.h"
#include "log.h"

namespace {
// Refused requests logged at most, so that one repeated every frame cannot fill the log.
constexpr int kMaxErrorsLogged = 10;
}  // namespace

static struct {
    bool started = false;
    int errorsLogged = 0;
    XErrorHandler previousErrorHandler = nullptr;
    XIOErrorHandler previousIoErrorHandler = nullptr;
} x11Errors;

// Xlib calls this when the X server refuses a request: logged, and otherwise ignored.
static int LogRefusedRequest(Display* display, XErrorEvent* error) {
    if (x11Errors.errorsLogged >= kMaxErrorsLogged) return 0;
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    WriteLog("The X server refused a request (%s; request %d.%d)%s", text, error->request_code,
             error->minor_code, ++x11Errors.errorsLogged == kMaxErrorsLogged ? "; no more of these are logged" : "");
    return 0;
}

// Xlib calls this when the connection to the X server is lost; it must not return, and does not.
static int EndOnX11ConnectionLost(Display* /*display*/) {
    EndPlatformAtOnce("the connection to the X server was lost");
}

void StartX11ErrorHandling() {
    if (x11Errors.started) {
        // SDL's handler in front of ours would, at the first refused request, set the display's mode back (in
        // case that request ends the process) before calling ours, which lets the game go on.
        XSetErrorHandler(LogRefusedRequest);
        return;
    }
    x11Errors.started = true;
    x11Errors.errorsLogged = 0;
    x11Errors.previousErrorHandler = XSetErrorHandler(LogRefusedRequest);
    x11Errors.previousIoErrorHandler = XSetIOErrorHandler(EndOnX11ConnectionLost);
}

void EndX11ErrorHandling() {
    if (!x11Errors.started) return;
    XSetErrorHandler(x11Errors.previousErrorHandler);
    XSetIOErrorHandler(x11Errors.previousIoErrorHandler);
    x11Errors.started = false;
}
