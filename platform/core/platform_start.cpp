// StartPlatform and EndPlatform for every system: the order of the start, its log lines, the caption made
// UTF-8, the drawing buffers, and the unwinding in reverse when a step fails; the system's own steps come from
// its steps file (platform_steps.h). Also the end at once when the display goes away.
#include "core/platform_steps.h"

#include <cstdlib>
#include <string>

#include "core/asset_loading.h"
#include "core/draw_buffers.h"
#include "core/pictures.h"
#include "core/screen_mode.h"
#include "encoding.h"
#include "log.h"
#include "window.h"

namespace {
// The parts started in turn, each ended in reverse. The pictures have only an end (they are loaded while the
// platform runs); so has the font here, whose start (startText) comes after the stages, once the window shows.
enum Stage {
    StageServices,
    StageWindow,
    StageDrawBuffers,
    StagePresenting,
    StageMouse,
    StagePictures,
    StageSound,
    StageText,
    StageEvents,
    StageCount,
};
}  // namespace

static struct {
    PlatformSteps steps = {};  // the system's, every entry set
    bool stepsSet = false;
} platformStart;

static void DoNothing() {}
static bool StartNothing() { return true; }
static int OpenNothing() { return 0; }
static SingleCopyClaim ClaimWithoutGuard(const char*, std::string*) { return SingleCopyClaim::Claimed; }
static bool StartNoWindow(const ScreenMode&, const char*) { return true; }
static const char* FindNoDisplayLost() { return nullptr; }

// The system's steps, each entry it leaves null made a no-op that succeeds.
static PlatformSteps CompleteSteps(PlatformSteps steps) {
    // The entries that take nothing and give nothing: the ends, and the starts that cannot fail.
    void (**actions[])() = {&steps.prepareProcess, &steps.tellCopyRefused, &steps.startMouse,
                            &steps.startEvents,    &steps.revealWindow,    &steps.showFrontBuffer,
                            &steps.endEvents,      &steps.endText,         &steps.endSound,
                            &steps.endMouse,       &steps.endPresenting,   &steps.endWindow,
                            &steps.endServices,    &steps.releaseSingleCopy};
    for (void (**action)() : actions) {
        if (!*action) *action = DoNothing;
    }
    bool (**starts[])() = {&steps.startServices, &steps.startPresenting};
    for (bool (**start)() : starts) {
        if (!*start) *start = StartNothing;
    }
    int (**opens[])() = {&steps.startSound, &steps.startText};
    for (int (**open)() : opens) {
        if (!*open) *open = OpenNothing;
    }
    if (!steps.claimSingleCopy) steps.claimSingleCopy = ClaimWithoutGuard;
    if (!steps.startWindow) steps.startWindow = StartNoWindow;
    if (!steps.findDisplayLost) steps.findDisplayLost = FindNoDisplayLost;
    return steps;
}

// The caption as UTF-8, for the window, the single copy and the log. A character takes one byte of Shift-JIS
// at least and four of UTF-8 at most, so it always fits.
static std::string ConvertCaption() {
    const std::string& shiftJis = GetScreenMode().caption;
    std::string utf8(shiftJis.size() * 4 + 1, '\0');
    const int length = ConvertShiftJisToUtf8(shiftJis.c_str(), &utf8[0], utf8.size());
    utf8.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return utf8;
}

static bool StartStage(Stage stage, const char* caption) {
    const PlatformSteps& steps = platformStart.steps;
    const ScreenMode& mode = GetScreenMode();
    switch (stage) {
        case StageServices: return steps.startServices();
        case StageWindow: return steps.startWindow(mode, caption);
        case StageDrawBuffers:
            if (StartDrawBuffers(mode.width, mode.height)) return true;
            WriteLog("No drawing buffers of %d x %d", mode.width, mode.height);
            return false;
        case StagePresenting: return steps.startPresenting();
        case StageMouse: steps.startMouse(); return true;
        case StagePictures:
            // From here on the platform runs: pictures and sounds may be loaded.
            NotePlatformRunning(true);
            return true;
        // A missing sound device only silences the game.
        case StageSound: steps.startSound(); return true;
        case StageEvents: steps.startEvents(); return true;
        case StageText:
        case StageCount: break;
    }
    return true;
}

static void EndStage(Stage stage) {
    const PlatformSteps& steps = platformStart.steps;
    switch (stage) {
        case StageServices: steps.endServices(); break;
        case StageWindow: steps.endWindow(); break;
        case StageDrawBuffers: EndDrawBuffers(); break;
        case StagePresenting: steps.endPresenting(); break;
        case StageMouse: steps.endMouse(); break;
        case StagePictures: DeleteAllImages(); break;
        case StageSound:
            // A sound still decoding is done and logged before the device and the mixer end.
            WaitForSoundLoads();
            steps.endSound();
            break;
        case StageText: steps.endText(); break;
        case StageEvents: steps.endEvents(); break;
        case StageCount: break;
    }
}

// Every stage from last down to the first ended; the platform no longer runs.
static void EndStagesFrom(int last) {
    for (int stage = last; stage >= 0; --stage) EndStage(static_cast<Stage>(stage));
    NotePlatformRunning(false);
}

int StartPlatform() {
    if (IsPlatformRunning()) return -1;
    platformStart.steps = CompleteSteps(MakeSystemSteps());
    platformStart.stepsSet = true;
    const PlatformSteps& steps = platformStart.steps;
    steps.prepareProcess();
    const std::string caption = ConvertCaption();
    // Checked before anything else, so that a second copy touches nothing of the first, its log included.
    std::string unguarded;
    const SingleCopyClaim claim = steps.claimSingleCopy(caption.c_str(), &unguarded);
    if (claim == SingleCopyClaim::Refused) {
        steps.tellCopyRefused();
        return -1;
    }

    OpenLog("Log.txt");
    LogScreenModeStarting(caption.c_str(), WriteLog);
    BeginLogGroup();
    if (claim == SingleCopyClaim::Unguarded) WriteLog("%s; another copy could start too", unguarded.c_str());
    for (int stage = 0; stage < StageCount; ++stage) {
        if (StartStage(static_cast<Stage>(stage), caption.c_str())) continue;
        if (const char* how = steps.findDisplayLost()) EndPlatformAtOnce(how);
        EndStagesFrom(stage);
        EndLogGroup();
        WriteLog("Start failed");
        CloseLog();
        steps.releaseSingleCopy();
        return -1;
    }
    EndLogGroup();

    steps.revealWindow();
    steps.showFrontBuffer();
    steps.startText();
    WriteLog("Started");
    return 0;
}

int EndPlatform() {
    if (!IsPlatformRunning()) return -1;
    WriteLog("Ending");
    BeginLogGroup();
    EndStagesFrom(StageCount - 1);
    EndLogGroup();
    WriteLog("Ended");
    CloseLog();
    platformStart.steps.releaseSingleCopy();
    return 0;
}

void EndPlatformAtOnce(const char* how) {
    WriteLog("The display went away (%s); ending at once", how);
    // The start's or the end's group, where the display went away during either.
    EndLogGroup();
    WriteLog(IsPlatformRunning() ? "Ended" : "Start failed");
    CloseLog();
    if (platformStart.stepsSet) platformStart.steps.releaseSingleCopy();
    std::_Exit(kDisplayLostExitCode);
}
