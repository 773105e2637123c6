// The platform's start and end steps on Windows (core/platform_steps.h), each carried out by the part that owns
// it: the single-copy mutex, COM, the window, the way frames are shown, the mouse, the picture and sound
// decoders and the sound device, the font. Calls the parts; none calls back here. Depends on ole32.
#include <windows.h>
#include <objbase.h>

#include "core/platform_steps.h"
#include "log.h"
#include "windows/gdi_font.h"
#include "windows/gdi_present.h"
#include "windows/mf_sounds.h"
#include "windows/mouse_win32.h"
#include "windows/single_copy_mutex.h"
#include "windows/wasapi_device.h"
#include "windows/wic_pictures.h"
#include "windows/wide_text.h"
#include "windows/win32_window.h"

static struct {
    bool comStarted = false;
} windowsSteps;

// The picture decoder and the sound device are COM objects, used from this thread only. Without COM the game
// runs on, without pictures and sound.
static bool StartServices() {
    windowsSteps.comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    if (!windowsSteps.comStarted) WriteLog("COM could not start: no pictures and no sound");
    return true;
}

static void EndServices() {
    if (windowsSteps.comStarted) CoUninitialize();
    windowsSteps.comStarted = false;
}

static bool StartWindowAsSet(const ScreenMode& mode, const char* caption) {
    return StartWindow(mode.width, mode.height, mode.windowed, ConvertUtf8ToWide(caption).c_str());
}

static bool StartPresentingInWindow() {
    return StartPresenting(GetWindowHandle(), GetFramePlacement());
}

static void StartMouseInWindow() {
    StartMouse(GetWindowHandle(), GetFramePlacement());
}

static int StartDecodersAndSound() {
    if (!windowsSteps.comStarted) return -1;
    StartPictureDecoder();
    StartSoundDecoder();
    return StartSoundDevice();
}

static void EndDecodersAndSound() {
    EndSoundDevice();
    EndSoundDecoder();
    EndPictureDecoder();
}

PlatformSteps MakeSystemSteps() {
    PlatformSteps table = {};
    // One copy per session: a named mutex.
    table.claimSingleCopy = ClaimSingleCopy;
    table.releaseSingleCopy = ReleaseSingleCopy;
    // COM, on this thread, for the decoders and the sound device.
    table.startServices = StartServices;
    table.endServices = EndServices;
    // The window, or a full-screen one.
    table.startWindow = StartWindowAsSet;
    table.endWindow = EndWindow;
    // Frames through GDI, paced by DWM or the timer.
    table.startPresenting = StartPresentingInWindow;
    table.endPresenting = EndPresenting;
    // The pointer against the frame's place in the window.
    table.startMouse = StartMouseInWindow;
    table.endMouse = EndMouse;
    // WIC, Media Foundation and WASAPI, where COM started.
    table.startSound = StartDecodersAndSound;
    table.endSound = EndDecodersAndSound;
    // The window shown black; the GDI font, made once it shows, and let go. The window's messages are
    // ProcessMessage's own: no events to start.
    table.revealWindow = RevealWindow;
    table.showFrontBuffer = ShowFrontBuffer;
    table.startText = StartText;
    table.endText = EndText;
    return table;
}
