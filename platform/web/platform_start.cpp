// The start and end of the whole platform on a page: with the settings the core recorded before start, each
// part started in turn (single copy, log, canvas, buffers, presenting, mouse, sound, events) and ended in
// reverse. Calls the parts; none of them calls back here.
#include "window.h"

#include <string>

#include "core/draw_buffers.h"
#include "core/pictures.h"
#include "core/screen_mode.h"
#include "encoding.h"
#include "log.h"
#include "web/audio_output.h"
#include "web/canvas_present.h"
#include "web/glyph_sheet.h"
#include "web/mouse_pointer.h"
#include "web/page.h"
#include "web/page_events.h"
#include "web/single_copy_lock.h"

// The caption as UTF-8, for the page's title, the single-copy lock and the log. A character takes one byte of
// Shift-JIS at least and four of UTF-8 at most, so it always fits.
static std::string ConvertCaption() {
    const std::string& shiftJis = GetScreenMode().caption;
    std::string utf8(shiftJis.size() * 4 + 1, '\0');
    const int length = ConvertShiftJisToUtf8(shiftJis.c_str(), &utf8[0], utf8.size());
    utf8.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return utf8;
}

// The video half of the start: the buffers, the canvas and the way frames are shown, the mouse.
static bool StartVideo(const char* caption) {
    const ScreenMode& mode = GetScreenMode();
    SetPageTitle(caption);
    // A page has no desktop mode to change: full screen asked for is shown as the window is.
    if (!mode.windowed) WriteLog("Full screen: not on a page; the frame is shown on the page as a window's is");
    if (!StartDrawBuffers(mode.width, mode.height)) {
        WriteLog("No drawing buffers of %d x %d", mode.width, mode.height);
        return false;
    }
    if (!StartPresenting()) return false;
    StartMouse();
    return true;
}

static void EndVideo() {
    EndMouse();
    EndPresenting();
    EndDrawBuffers();
}

int StartPlatform() {
    if (IsPlatformRunning()) return -1;
    const std::string caption = ConvertCaption();
    // Checked before anything else, so that a second copy touches nothing of the first's.
    const int claim = ClaimSingleCopy(caption.c_str());
    if (claim < 0) {
        ShowPageLine("The game already runs in another tab or window of this page.");
        return -1;
    }

    OpenLog("Log.txt");
    LogScreenModeStarting(caption.c_str(), WriteLog);
    BeginLogGroup();
    if (claim > 0) WriteLog("No locks for the single copy on this page (not a secure context); another copy could start too");
    if (!StartVideo(caption.c_str())) {
        EndVideo();
        EndLogGroup();
        WriteLog("Start failed");
        CloseLog();
        ReleaseSingleCopy();
        return -1;
    }
    NotePlatformRunning(true);
    StartSoundDevice();
    StartPageEvents();
    EndLogGroup();

    // The canvas appears black.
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
    EndPageEvents();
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
