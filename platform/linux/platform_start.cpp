// The start and end of the whole platform on Linux: the settings recorded before start, then each part
// started in turn (standard streams, single copy, log, window, X11 error handling, buffers, presenting, mouse,
// sound, events) and ended in reverse.
// Calls the parts; none of them calls back here.
#include "window.h"

#include <cstdlib>
#include <string>

#include "core/draw_buffers.h"
#include "core/pictures.h"
#include "encoding.h"
#include "linux/audio_device.h"
#include "linux/events.h"
#include "linux/font.h"
#include "linux/mouse_x11.h"
#include "linux/present.h"
#include "linux/sdl_window.h"
#include "linux/single_copy_lock.h"
#include "linux/standard_streams.h"
#include "linux/x11_errors.h"
#include "log.h"

static struct {
    // Recorded before start.
    int width = 640;
    int height = 480;
    int colorDepth = 16;
    int refreshRate = 60;  // a full-screen mode's; a window keeps the desktop's
    bool windowed = true;
    std::string caption;  // UTF-8

    bool started = false;
} platform;

int SetScreenMode(int width, int height, int colorDepth, int refreshRate) {
    if (platform.started || width <= 0 || height <= 0 || width > 8192 || height > 8192) return -1;
    platform.width = width;
    platform.height = height;
    platform.colorDepth = colorDepth;
    platform.refreshRate = refreshRate;
    return 0;
}

int ChangeWindowMode(bool windowed) {
    if (platform.started) return -1;
    platform.windowed = windowed;
    return 0;
}

int SetWindowCaption(const char* caption) {
    if (platform.started || !caption) return -1;
    char utf8[1024];
    if (ConvertShiftJisToUtf8(caption, utf8, sizeof utf8) < 0) return -1;
    platform.caption = utf8;
    return 0;
}

// The video half of the start: the window, its buffers, the way frames are shown, its properties, the mouse.
static bool StartVideo() {
    if (!StartWindow(platform.width, platform.height, platform.windowed, platform.caption.c_str())) return false;
    if (GetX11Display()) StartX11ErrorHandling();
    StartDrawBuffers(platform.width, platform.height);
    if (!StartPresenting()) return false;
    DecorateWindow();
    AttachMouse(GetX11Display(), GetX11Window(), GetWindowScale());
    return true;
}

static void EndVideo() {
    DetachMouse();
    EndPresenting();
    EndDrawBuffers();
    EndX11ErrorHandling();
    EndWindow();
}

int StartPlatform() {
    if (platform.started) return -1;
    OpenStandardStreams();
    // Checked before anything else, so that a second copy touches nothing of the first, its log included.
    const std::string identity =
        platform.caption + "\n" + NameDisplayServer(getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"));
    int claim = ClaimSingleCopy(identity.c_str());
    if (claim < 0) return -1;

    OpenLog("Log.txt");
    WriteLog("Starting \"%s\": %d x %d, %d bits, %s", platform.caption.c_str(), platform.width, platform.height,
             platform.colorDepth, platform.windowed ? "windowed" : "full screen");
    BeginLogGroup();
    if (claim > 0) WriteLog("No private folder for the single-copy lock; another copy could start too");
    if (!StartVideo()) {
        EndVideo();
        EndLogGroup();
        WriteLog("Start failed");
        CloseLog();
        ReleaseSingleCopy();
        return -1;
    }
    platform.started = true;
    StartSoundDevice();
    StartEvents();
    EndLogGroup();

    // The window appears black.
    RevealWindow();
    ShowFrontBuffer();
    WriteLog("Started");
    return 0;
}

int EndPlatform() {
    if (!platform.started) return -1;
    WriteLog("Ending");
    BeginLogGroup();
    EndEvents();
    EndText();
    EndSoundDevice();
    DeleteAllImages();
    EndVideo();
    platform.started = false;
    EndLogGroup();
    WriteLog("Ended");
    CloseLog();
    ReleaseSingleCopy();
    return 0;
}
