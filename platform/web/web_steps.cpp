// The platform's start and end steps on a page (core/platform_steps.h), each carried out by the part that owns
// it: the single-copy lock, the page's title and status line, the canvas, the mouse, the sound, the page's
// events, the glyph sheet. Calls the parts; none calls back here.
#include "core/platform_steps.h"

#include "log.h"
#include "web/audio_output.h"
#include "web/canvas_present.h"
#include "web/glyph_sheet.h"
#include "web/mouse_pointer.h"
#include "web/page.h"
#include "web/page_events.h"
#include "web/single_copy_lock.h"

static void TellCopyRefused() {
    ShowPageLine("The game already runs in another tab or window of this page.");
}

static bool StartPageWindow(const ScreenMode& mode, const char* caption) {
    SetPageTitle(caption);
    // A page has no desktop mode to change: full screen asked for is shown as the window is.
    if (!mode.windowed) WriteLog("Full screen: not on a page; the frame is shown on the page as a window's is");
    return true;
}

PlatformSteps MakeSystemSteps() {
    PlatformSteps steps = {};
    // One copy per page: a Web Lock; a refused one says so on the status line.
    steps.claimSingleCopy = ClaimSingleCopy;
    steps.tellCopyRefused = TellCopyRefused;
    steps.releaseSingleCopy = ReleaseSingleCopy;
    // The page's title, for a window; the canvas, for frames.
    steps.startWindow = StartPageWindow;
    steps.startPresenting = StartPresenting;
    steps.endPresenting = EndPresenting;
    // Pointer events on the page.
    steps.startMouse = StartMouse;
    steps.endMouse = EndMouse;
    // Web Audio.
    steps.startSound = StartSoundDevice;
    steps.endSound = EndSoundDevice;
    // Whether the tab is shown and has the focus.
    steps.startEvents = StartEvents;
    steps.endEvents = EndEvents;
    // The canvas shown black; the glyph sheet, fetched from then on, and let go.
    steps.showFrontBuffer = ShowFrontBuffer;
    steps.startText = StartText;
    steps.endText = EndText;
    return steps;
}
