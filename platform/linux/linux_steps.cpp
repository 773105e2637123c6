// The platform's start and end steps on Linux (core/platform_steps.h), each carried out by the part that owns
// it: standard streams, the single-copy lock, X11 error handling, the SDL window and its decoration, the way
// frames are shown, the mouse, the sound device, the events, the font. Calls the parts; none calls back here.
#include "core/platform_steps.h"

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

// Before the single-copy claim, which may connect to the X server: descriptors 0 to 2 taken, and a write to a
// cut connection made to fail rather than end the process.
static void PrepareProcess() {
    OpenStandardStreams();
    IgnoreBrokenPipes();
}

static bool StartServices() {
    StartX11ErrorHandling();
    return true;
}

static bool StartWindowAsSet(const ScreenMode& mode, const char* caption) {
    if (!StartWindow(mode.width, mode.height, mode.windowed, caption)) return false;
    // SDL's video put its own handler in front of ours.
    if (GetX11Display()) StartX11ErrorHandling();
    return true;
}

// Once frames can be shown (a GL renderer may have made the window anew), the window's X11 properties.
static bool StartPresentingDecorated() {
    if (!StartPresenting()) return false;
    DecorateWindow();
    return true;
}

static void StartMouseInWindow() {
    StartMouse(GetX11Display(), GetX11Window(), GetWaylandDisplay(), GetWaylandSurface(), GetWindowScale());
}

// The compositor gone while the window was being made: the display went away.
static const char* FindDisplayLost() {
    return HasLostWaylandCompositor() ? kWaylandConnectionLost : nullptr;
}

PlatformSteps MakeSystemSteps() {
    PlatformSteps steps = {};
    steps.prepareProcess = PrepareProcess;
    // One copy per display: a selection on the X server, a lock beside the compositor's socket.
    steps.claimSingleCopy = ClaimSingleCopy;
    steps.releaseSingleCopy = ReleaseSingleCopy;
    // Our handlers for Xlib's errors, from before the first connection to after the last.
    steps.startServices = StartServices;
    steps.endServices = EndX11ErrorHandling;
    // SDL's window, and the compositor gone while it was made.
    steps.startWindow = StartWindowAsSet;
    steps.endWindow = EndWindow;
    steps.findDisplayLost = FindDisplayLost;
    // Frames through a renderer, the window's surface or Wayland buffers of our own; the window decorated.
    steps.startPresenting = StartPresentingDecorated;
    steps.endPresenting = EndPresenting;
    // The pointer through XInput2 on a connection of the mouse's own, a Wayland pointer of its own, or SDL's.
    steps.startMouse = StartMouseInWindow;
    steps.endMouse = EndMouse;
    // SDL's audio device.
    steps.startSound = StartSoundDevice;
    steps.endSound = EndSoundDevice;
    // SDL's window events.
    steps.startEvents = StartEvents;
    steps.endEvents = EndEvents;
    // The window shown black; the font, looked for on a thread of its own from then on, and let go.
    steps.revealWindow = RevealWindow;
    steps.showFrontBuffer = ShowFrontBuffer;
    steps.startText = StartText;
    steps.endText = EndText;
    return steps;
}
