// The window's scale as the player and the desktop ask for it: the environment, and Xft.dpi in the X
// resources (the RESOURCE_MANAGER property xrdb writes on the root window), read through a short connection of
// our own, since SDL's is not to be had before its first window. The core chooses.
// Depends on Xlib's resource manager and the core's choice.
#include "linux/desktop_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "core/window_scale.h"
#include "log.h"

namespace {
// Lets a unique_ptr close the connection, so that each early return in ReadXftDpi gives it back.
struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
// XrmDatabase is already a pointer type, which is why the alias below strips the pointer before
// handing it to unique_ptr.
struct DestroyDatabase {
    void operator()(XrmDatabase database) const { XrmDestroyDatabase(database); }
};
using DisplayConnection = std::unique_ptr<Display, CloseDisplay>;
using ResourceDatabase = std::unique_ptr<std::remove_pointer_t<XrmDatabase>, DestroyDatabase>;
}  // namespace

// Xft.dpi as the X server's resources have it, or empty.
static std::string ReadXftDpi() {
    // Null means the display that DISPLAY names.
    DisplayConnection display(XOpenDisplay(nullptr));
    if (!display) return "";
    // The string belongs to the connection: it is not freed here, and is read only while `display`
    // is open.
    const char* resources = XResourceManagerString(display.get());
    if (!resources) return "";
    XrmInitialize();
    // Declared after `display`, so it is destroyed before the connection closes.
    ResourceDatabase database(XrmGetStringDatabase(resources));
    if (!database) return "";
    char* type = nullptr;
    XrmValue value;
    // The value found points into the database's own memory, so it has to be copied out before the
    // database goes.
    if (!XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) || !value.addr) return "";
    // The size Xlib reports counts the closing NUL, which must not end up inside the string: "96"
    // arrives with size 3 and is kept as 2 characters. A size of 0 skips the look at the last byte
    // and gives an empty string.
    return std::string(value.addr, value.size && value.addr[value.size - 1] == '\0' ? value.size - 1 : value.size);
}

static void LogPassedOver(const char* name, const char* value, const char* wanted) {
    WriteLog("%s \"%s\" is not %s; passed over", name, value, wanted);
}

int ChooseDesktopScale(int width, int height, const ScreenRect& screen, const ScreenRect& workArea,
                       const char* notRead, bool* byPlayer) {
    // With a reason in notRead, no X connection is opened and GDK_SCALE stays unread;
    // ORUKADEMU_SCALE counts either way.
    const bool readDesktop = !notRead;
    ScaleRequests requests;
    requests.playerScale = getenv("ORUKADEMU_SCALE");
    // `requests` only borrows its strings, so this one has to outlive the choice and the log lines
    // below.
    const std::string xftDpi = readDesktop ? ReadXftDpi() : "";
    if (readDesktop) {
        requests.gdkScale = getenv("GDK_SCALE");
        requests.xftDpi = xftDpi.c_str();
    }
    const WindowScale chosen = ChooseWindowScale(requests, width, height, screen, workArea);
    const char* wholeNumber = "a whole number from 1 to 1000";
    if (chosen.playerScaleIgnored) LogPassedOver("ORUKADEMU_SCALE", requests.playerScale, wholeNumber);
    if (chosen.gdkScaleIgnored) LogPassedOver("GDK_SCALE", requests.gdkScale, wholeNumber);
    if (chosen.xftDpiIgnored) LogPassedOver("Xft.dpi in the X resources", requests.xftDpi, "a positive number");

    std::string from;
    switch (chosen.source) {
    case ScaleFromPlayer:
        from = std::string("ORUKADEMU_SCALE=") + requests.playerScale;
        break;
    case ScaleFromGdk:
        from = std::string("GDK_SCALE=") + requests.gdkScale;
        break;
    case ScaleFromXftDpi:
        from = "Xft.dpi " + xftDpi + " in the X resources";
        break;
    case ScaleFromNothing:
        // notRead cannot be null here, as readDesktop is false only when it was given.
        from = readDesktop ? "nothing asks for another" : notRead;
        break;
    }
    if (chosen.workAreaPassedOver) {
        WriteLog("The screen's work area is empty or off the screen (%d x %d at %d, %d, as reported); the whole "
                 "%d x %d screen counts instead",
                 workArea.width, workArea.height, workArea.x, workArea.y, screen.width, screen.height);
    }
    // The size logged is the one refused: 640 x 480 asked for at 3 reads 1920 x 1440.
    if (chosen.scale < chosen.asked) {
        WriteLog("Scale %d would make the window %d x %d, larger than the %s of %d x %d; lowered to %d",
                 chosen.asked, width * chosen.asked, height * chosen.asked,
                 chosen.workAreaPassedOver ? "screen" : "screen's work area", chosen.roomWidth, chosen.roomHeight,
                 chosen.scale);
    }
    // Looks at the source alone, so a player's scale that was lowered to fit still counts as the
    // player's.
    if (byPlayer) *byPlayer = chosen.source == ScaleFromPlayer;
    WriteLog("Window scale %d (%s): a %d x %d client area for the game's %d x %d", chosen.scale, from.c_str(),
             width * chosen.scale, height * chosen.scale, width, height);
    return chosen.scale;
}
