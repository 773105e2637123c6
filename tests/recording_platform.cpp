// The recording platform: each function notes its call and answers from the script.
#include "recording_platform.h"

#include "image.h"
#include "mouse.h"
#include "sound.h"
#include "text.h"
#include "window.h"

// Stands in for the platform layer: its functions append their name and arguments to one shared
// list and touch no real window, picture or sound. Tests set the answers with the Script
// functions, run the code under test, then collect the list with TakeRecordedCalls. All of this
// state lives in one static object, so scripted answers carry over from one test to the next until
// they are set again, and taking the calls does not reset them.
static struct {
    std::vector<RecordedCall> calls;
    int mouseX = 0;
    int mouseY = 0;
    std::vector<int> buttonReadings{0};
    size_t nextReading = 0;
    int startResult = 0;
    int imageResult = 0;
    int soundResult = 1;
    int framesBeforeClose = 0;
} recording;

static int Record(const char* name, std::vector<int> numbers, const char* text = nullptr) {
    // A null text is stored as an empty string, so the record cannot tell the two apart.
    recording.calls.push_back(RecordedCall{name, std::move(numbers), text ? text : ""});
    return 0;
}

std::vector<RecordedCall> TakeRecordedCalls() {
    std::vector<RecordedCall> calls;
    // Swapping with an empty list hands over the calls and clears the record in one step, so the
    // next take holds only later calls.
    calls.swap(recording.calls);
    return calls;
}

void ScriptMouse(int x, int y, std::vector<int> buttonReadings) {
    recording.mouseX = x;
    recording.mouseY = y;
    // The list must never be empty, because ReadMouseButtons indexes it without a check; an empty
    // script becomes a single 0.
    recording.buttonReadings = buttonReadings.empty() ? std::vector<int>{0} : std::move(buttonReadings);
    recording.nextReading = 0;
}

void ScriptStartResult(int result) {
    recording.startResult = result;
}

void ScriptLoadResults(int image, int sound) {
    recording.imageResult = image;
    recording.soundResult = sound;
}

void ScriptFramesBeforeClose(int frames) {
    recording.framesBeforeClose = frames;
}

int SetScreenMode(int width, int height, int colorDepth, int refreshRate) {
    return Record("SetScreenMode", {width, height, colorDepth, refreshRate});
}

int ChangeWindowMode(bool windowed) {
    return Record("ChangeWindowMode", {windowed});
}

int SetWindowCaption(const char* caption) {
    return Record("SetWindowCaption", {}, caption);
}

int StartPlatform() {
    Record("StartPlatform", {});
    return recording.startResult;
}

int EndPlatform() {
    return Record("EndPlatform", {});
}

int ProcessMessage() {
    Record("ProcessMessage", {});
    // With 2 frames scripted, two calls return 0 and the third returns -1; with the default 0 the
    // first call already returns -1.
    if (recording.framesBeforeClose <= 0) return -1;
    --recording.framesBeforeClose;
    return 0;
}

int SelectDrawTarget(DrawTarget target) {
    return Record("SelectDrawTarget", {target});
}

int ClearDrawTarget() {
    return Record("ClearDrawTarget", {});
}

int PresentFrame() {
    return Record("PresentFrame", {});
}

int MakeColor(int red, int green, int blue) {
    Record("MakeColor", {red, green, blue});
    return kRecordedWhite;
}

int LoadImage(const char* path) {
    Record("LoadImage", {}, path);
    return recording.imageResult;
}

int DeleteImage(int image) {
    return Record("DeleteImage", {image});
}

int GetImageSize(int image, int* width, int* height) {
    *width = 600;
    *height = 400;
    return Record("GetImageSize", {image});
}

int DrawImage(int x, int y, int image, bool transparent) {
    return Record("DrawImage", {x, y, image, transparent});
}

int DrawText(int x, int y, const char* text, int color, int edgeColor) {
    return Record("DrawText", {x, y, color, edgeColor}, text);
}

int MeasureText(const char* text) {
    Record("MeasureText", {}, text);
    return 0;
}

int LoadSound(const char* path, int voices, int bufferSize) {
    Record("LoadSound", {voices, bufferSize}, path);
    return recording.soundResult;
}

int DeleteSound(int sound) {
    return Record("DeleteSound", {sound});
}

int PlaySound(int sound, PlayMode mode, bool fromStart) {
    return Record("PlaySound", {sound, mode, fromStart});
}

int StopSound(int sound) {
    return Record("StopSound", {sound});
}

int CheckSoundPlaying(int sound) {
    Record("CheckSoundPlaying", {sound});
    return 0;
}

int ReadMousePosition(int* x, int* y) {
    *x = recording.mouseX;
    *y = recording.mouseY;
    return Record("ReadMousePosition", {});
}

int ReadMouseButtons() {
    Record("ReadMouseButtons", {});
    int buttons = recording.buttonReadings[recording.nextReading];
    // The index stops at the last entry: a script of {1, 0} reads 1, 0, 0 and so on.
    if (recording.nextReading + 1 < recording.buttonReadings.size()) ++recording.nextReading;
    return buttons;
}
