// The start and end of the whole platform on Windows: the settings recorded before start, then each part
// started in turn (single copy, log, COM, window, buffers, presenting, mouse, sound) and ended in reverse.
// Calls the parts; none of them calls back here. Depends on kernel32 and ole32.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "core/draw_buffers.h"
#include "core/pictures.h"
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
    // Recorded before start.
    int width = 640;
    int height = 480;
    int colorDepth = 16;
    int refreshRate = 60;  // a full-screen mode's; a window keeps the desktop's
    bool windowed = true;
    std::wstring caption;

    bool started = false;
    bool comStarted = false;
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
    platform.caption = ConvertShiftJisToWide(caption);
    return 0;
}

// The video half of the start: the window, its buffers, the way frames are shown, the mouse.
static bool StartVideo() {
    if (!StartWindow(platform.width, platform.height, platform.windowed, platform.caption.c_str())) return false;
    StartDrawBuffers(platform.width, platform.height);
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
    if (platform.started) return -1;
    // Checked before anything else, so that a second copy touches nothing of the first, its log included.
    if (!ClaimSingleCopy(platform.caption.c_str())) return -1;

    OpenLog("Log.txt");
    const std::string caption = ConvertWideToUtf8(platform.caption.c_str());
    WriteLog("Starting \"%s\": %d x %d, %d bits, %s", caption.c_str(), platform.width, platform.height,
             platform.colorDepth, platform.windowed ? "windowed" : "full screen");
    BeginLogGroup();
    // The picture decoder and the sound device are COM objects, used from this thread only.
    platform.comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    if (!platform.comStarted) WriteLog("COM could not start: no pictures and no sound");
    if (!StartVideo()) {
        EndVideo();
        if (platform.comStarted) CoUninitialize();
        platform.comStarted = false;
        EndLogGroup();
        WriteLog("Start failed");
        CloseLog();
        ReleaseSingleCopy();
        return -1;
    }
    platform.started = true;
    if (platform.comStarted) {
        StartPictureDecoder();
        StartSoundDecoder();
        StartSoundDevice();
    }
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
    EndText();
    EndSoundDevice();
    EndSoundDecoder();
    DeleteAllImages();
    EndPictureDecoder();
    EndVideo();
    if (platform.comStarted) CoUninitialize();
    platform.comStarted = false;
    platform.started = false;
    EndLogGroup();
    WriteLog("Ended");
    CloseLog();
    ReleaseSingleCopy();
    return 0;
}
