// The start and end of the whole platform on Windows: with the settings the core recorded before start, each
// part started in turn (single copy, log, COM, window, buffers, presenting, mouse, sound) and ended in reverse.
// Calls the parts; none of them calls back here. Depends on kernel32 and ole32.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "core/draw_buffers.h"
#include "core/pictures.h"
#include "core/screen_mode.h"
#include "log.h"
#include "window.h"
#include "windows/audio_device.h"
#include "windows/gdi_font.h"
#include "windows/gdi_present.h"
#include "windows/mf_sounds.h"
#include "windows/mouse_win32.h"
#include "windows/single_copy_mutex.h"
#include "windows/wic_pictures.h"
#include "windows/wide_text.h"
#include "windows/win32_window.h"

static struct {
    bool comStarted = false;
} platform;

// The video half of the start: the window, its buffers, the way frames are shown, the mouse.
static bool StartVideo(const wchar_t* caption) {
    const ScreenMode& mode = GetScreenMode();
    if (!StartWindow(mode.width, mode.height, mode.windowed, caption)) return false;
    StartDrawBuffers(mode.width, mode.height);
    if (!StartPresenting(GetWindowHandle(), GetFramePlacement())) return false;
    AttachMouse(GetWindowHandle(), GetFramePlacement());
    return true;
}

static void EndVideo() {
    DetachMouse();
    EndPresenting();
    EndDrawBuffers();
    EndWindow();
}

int StartPlatform() {
    if (IsPlatformRunning()) return -1;
    const std::wstring caption = ConvertShiftJisToWide(GetScreenMode().caption.c_str());
    // Checked before anything else, so that a second copy touches nothing of the first, its log included.
    if (!ClaimSingleCopy(caption.c_str())) return -1;

    OpenLog("Log.txt");
    LogScreenModeStarting(ConvertWideToUtf8(caption.c_str()).c_str(), WriteLog);
    BeginLogGroup();
    // The picture decoder and the sound device are COM objects, used from this thread only.
    platform.comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    if (!platform.comStarted) WriteLog("COM could not start: no pictures and no sound");
    if (!StartVideo(caption.c_str())) {
        EndVideo();
        if (platform.comStarted) CoUninitialize();
        platform.comStarted = false;
        EndLogGroup();
        WriteLog("Start failed");
        CloseLog();
        ReleaseSingleCopy();
        return -1;
    }
    NotePlatformRunning(true);
    if (platform.comStarted) {
        StartPictureDecoder();
        StartSoundDecoder();
        StartSoundDevice();
    }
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
    EndText();
    EndSoundDevice();
    EndSoundDecoder();
    DeleteAllImages();
    EndPictureDecoder();
    EndVideo();
    if (platform.comStarted) CoUninitialize();
    platform.comStarted = false;
    NotePlatformRunning(false);
    EndLogGroup();
    WriteLog("Ended");
    CloseLog();
    ReleaseSingleCopy();
    return 0;
}
