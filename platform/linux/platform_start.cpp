// The start and end of the whole platform on Linux: with the settings the core recorded before start, each part
// started in turn (standard streams, single copy, log, X11 error handling, window, buffers, presenting, mouse,
// sound, events) and ended in reverse.
// Calls the parts; none of them calls back here.
#include "window.h"

#include <cstdlib>
#include <string>

#include "core/draw_buffers.h"
#include "core/pictures.h"
#include "core/screen_mode.h"
#include "encoding.h"
#include "linux/audio_device.h"
#include "linux/display_lost.h"
#include "linux/events.h"
#include "linux/font.h"
#include "linux/mouse_x11.h"
#include "linux/present.h"
#include "linux/sdl_window.h"
#include "linux/single_copy_lock.h"
#include "linux/standard_streams.h"
#include "linux/x11_errors.h"
#include "log.h"

// The caption as UTF-8, for the window, the single-copy lock and the log. A character takes one byte of
// Shift-JIS at least and four of UTF-8 at most, so it always fits.
static std::string ConvertCaption() {
    const std::string& shiftJis = GetScreenMode().caption;
    std::string utf8(shiftJis.size() * 4 + 1, '\0');
    const int length = ConvertShiftJisToUtf8(shiftJis.c_str(), &utf8[0], utf8.size());
    utf8.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return utf8;
}

// The video half of the start: the window, its buffers, the way frames are shown, its properties, the mouse.
static bool StartVideo(const char* caption) {
    const ScreenMode& mode = GetScreenMode();
    StartX11ErrorHandling();
    if (!StartWindow(mode.width, mode.height, mode.windowed, caption)) return false;
    if (GetX11Display()) StartX11ErrorHandling();
    StartDrawBuffers(mode.width, mode.height);
    if (!StartPresenting()) return false;
    DecorateWindow();
    AttachMouse(GetX11Display(), GetX11Window(), GetWindowScale());
    return true;
}

static void EndVideo() {
    DetachMouse();
    EndPresenting();
    EndDrawBuffers();
    EndWindow();
    EndX11ErrorHandling();
}

int StartPlatform() {
    if (IsPlatformRunning()) return -1;
    OpenStandardStreams();
    const std::string caption = ConvertCaption();
    // Checked before anything else, so that a second copy touches nothing of the first, its log included.
    std::string unguarded;
    const int claim = ClaimSingleCopy(caption.c_str(), getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"), &unguarded);
    if (claim < 0) return -1;

    OpenLog("Log.txt");
    LogScreenModeStarting(caption.c_str(), WriteLog);
    BeginLogGroup();
    if (claim > 0) WriteLog("No single-copy lock (%s); another copy could start too", unguarded.c_str());
    if (!StartVideo(caption.c_str())) {
        // The compositor gone while the window was being made: the display went away.
        if (HasLostWaylandCompositor()) EndOnDisplayLost(kWaylandConnectionLost);
        EndVideo();
        EndLogGroup();
        WriteLog("Start failed");
        CloseLog();
        ReleaseSingleCopy();
        return -1;
    }
    NotePlatformRunning(true);
    StartSoundDevice();
    StartEvents();
    EndLogGroup();

    // The window appears black.
    RevealWindow();
    ShowFrontBuffer();
    // The font loads in the background from here on, once the rest of the start is done.
    StartText();
    WriteLog("Started");
    return 0;
}

int EndPlatform() {
    if (!IsPlatformRunning()) return -1;
    WriteLog("Ending");
    BeginLogGroup();
    EndEvents();
    EndText();
    EndSoundDevice();
    DeleteAllImages();
    EndVideo();
    NotePlatformRunning(false);
    EndLogGroup();
    WriteLog("Ended");
    CloseLog();
    ReleaseSingleCopy();
    return 0;
}
