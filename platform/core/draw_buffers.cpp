// The two drawing buffers, drawing-target selection, clearing, colours, and the back buffer's rows.
// Depends on nothing but the C++ library.
#include "core/draw_buffers.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "core/rgb565.h"
#include "window.h"

// Constant-initialised (no constructor runs), so that it is usable from any other file's static start.
namespace {
// What is known of one row of the back buffer.
enum RowState : unsigned char {
    RowInked = 1,    // may hold pixels other than black (drawn into since it was last cleared)
    RowWritten = 2,  // written since the present step last forgot
};

// The drawing calls that made the back buffer since it was last cleared, in order, their texts' bytes beside
// them. Complete while nothing else wrote into it and every call found room.
constexpr int kMaxCalls = 32;
constexpr int kMaxTextBytes = 512;
struct NotedCall {
    int kind;
    long long x;
    long long y;
    int values[3];
    DrawMeans means[2];
    void (*redraw)(const DrawCall& call);
    int textAt;      // in the list's text, which holds the bytes and a null after them
    int textLength;  // without the null
};
struct CallList {
    NotedCall calls[kMaxCalls] = {};
    char text[kMaxTextBytes] = {};
    int count = 0;
    int textUsed = 0;
    bool complete = true;
};

bool AreCallsEqual(const NotedCall& a, const NotedCall& b, const CallList& aList, const CallList& bList) {
    return a.kind == b.kind && a.x == b.x && a.y == b.y && a.values[0] == b.values[0] &&
           a.values[1] == b.values[1] && a.values[2] == b.values[2] && a.means[0] == b.means[0] &&
           a.means[1] == b.means[1] && a.textLength == b.textLength &&
           memcmp(aList.text + a.textAt, bList.text + b.textAt, static_cast<size_t>(a.textLength)) == 0;
}

// Copies what `from` holds into `to`: only the calls and text bytes in use.
void CopyCallList(const CallList& from, CallList* to) {
    memcpy(to->calls, from.calls, sizeof(NotedCall) * static_cast<size_t>(from.count));
    memcpy(to->text, from.text, static_cast<size_t>(from.textUsed));
    to->count = from.count;
    to->textUsed = from.textUsed;
    to->complete = from.complete;
}

void ResetCallList(CallList* list, bool complete) {
    list->count = 0;
    list->textUsed = 0;
    list->complete = complete;
}

struct FreeMemory {
    void operator()(void* memory) const { free(memory); }
};
using Pixels = std::unique_ptr<uint16_t[], FreeMemory>;

// A buffer of black pixels, from calloc: memory the system hands out zeroed is not touched until it is drawn
// into (at the start each of its pages costs the first write, not a clear as well).
Pixels MakeBlackPixels(size_t count) {
    return Pixels(static_cast<uint16_t*>(calloc(count, sizeof(uint16_t))));
}
}  // namespace

static struct {
    Pixels back;
    std::unique_ptr<unsigned char[]> backRows;  // RowState bits, one byte a row
    Pixels front;
    int width = 0;
    int height = 0;
    DrawTarget target = DrawTargetFront;
    bool frontChanged = false;
    bool frontDrawn = false;  // drawn into (or cleared) since the start
    CallList backCalls;       // the calls that made the back buffer
    CallList keptCalls;       // those of the frame on screen, complete only while kept
    bool inCall = false;      // between StartDrawCall and EndDrawCall
    // A clear put off: the back buffer still holds the frame of the calls kept, of which the first `matched`
    // have been made again since.
    bool clearPending = false;
    int matched = 0;
    size_t bytesCleared = 0;  // of the back buffer, since the start
} buffers;

static void MakePendingClear();

bool StartDrawBuffers(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const size_t count = static_cast<size_t>(width) * height;
    Pixels back = MakeBlackPixels(count), front = MakeBlackPixels(count);
    if (!back || !front) return false;
    buffers.back = std::move(back);
    buffers.front = std::move(front);
    buffers.backRows.reset(new unsigned char[static_cast<size_t>(height)]());
    buffers.width = width;
    buffers.height = height;
    buffers.target = DrawTargetFront;
    buffers.frontChanged = false;
    buffers.frontDrawn = false;
    ResetCallList(&buffers.backCalls, true);  // black, as a clear leaves it
    ResetCallList(&buffers.keptCalls, false);
    buffers.inCall = false;
    buffers.clearPending = false;
    return true;
}

void EndDrawBuffers() {
    buffers.back.reset();
    buffers.front.reset();
    buffers.backRows.reset();
    buffers.width = buffers.height = 0;
    buffers.frontChanged = false;
    ResetCallList(&buffers.backCalls, false);
    ResetCallList(&buffers.keptCalls, false);
    buffers.inCall = false;
    buffers.clearPending = false;
}

DrawBuffer GetDrawBufferRows(int top, int bottom) {
    if (!buffers.back) return DrawBuffer{nullptr, 0, 0, 0};
    if (buffers.target == DrawTargetFront) {
        buffers.frontChanged = true;
        buffers.frontDrawn = true;
        return DrawBuffer{buffers.front.get(), buffers.width, buffers.height, buffers.width};
    }
    if (!buffers.inCall) {
        MakePendingClear();
        buffers.backCalls.complete = false;
    }
    for (int y = top < 0 ? 0 : top; y < bottom && y < buffers.height; ++y) {
        buffers.backRows[y] |= RowInked | RowWritten;
    }
    return DrawBuffer{buffers.back.get(), buffers.width, buffers.height, buffers.width};
}

DrawBuffer GetDrawBuffer() {
    return GetDrawBufferRows(0, buffers.height);
}

bool HasDrawBuffer() {
    return buffers.back != nullptr;
}

const uint16_t* GetBackPixels() {
    MakePendingClear();
    return buffers.back.get();
}

const uint16_t* GetFrontPixels() {
    return buffers.front.get();
}

void GetDrawBufferSize(int* width, int* height) {
    *width = buffers.width;
    *height = buffers.height;
}

bool IsBackRowWritten(int y) {
    MakePendingClear();
    return buffers.backRows && y >= 0 && y < buffers.height && (buffers.backRows[y] & RowWritten);
}

void ForgetBackRowsWritten() {
    for (int y = 0; y < buffers.height; ++y) buffers.backRows[y] &= static_cast<unsigned char>(~RowWritten);
}

bool IsFrontBufferUntouched() {
    return buffers.front && !buffers.frontDrawn;
}

bool TakeFrontChanged() {
    const bool changed = buffers.frontChanged;
    buffers.frontChanged = false;
    return changed;
}

int SelectDrawTarget(DrawTarget target) {
    if (!buffers.back || (target != DrawTargetFront && target != DrawTargetBack)) return -1;
    buffers.target = target;
    return 0;
}

// The back buffer's rows that were never drawn into since they were last cleared are black already: only the
// others are cleared (the game-over screen clears the sixteen rows of its text, not four hundred).
static void ClearBackRows() {
    const size_t rowBytes = static_cast<size_t>(buffers.width) * sizeof(uint16_t);
    for (int y = 0; y < buffers.height; ++y) {
        if (!(buffers.backRows[y] & RowInked)) continue;
        memset(buffers.back.get() + static_cast<size_t>(y) * buffers.width, 0, rowBytes);
        buffers.backRows[y] = RowWritten;
        buffers.bytesCleared += rowBytes;
    }
    ResetCallList(&buffers.backCalls, true);
}

size_t CountBytesCleared() {
    return buffers.bytesCleared;
}

// The back buffer holding the frame on screen, made by the calls kept and nothing else, is not cleared yet: the
// game repeats that frame for minutes (the prompt, the menu, the game-over screen), and its calls, made again,
// then write nothing.
int ClearDrawTarget() {
    if (!buffers.back) return -1;
    if (buffers.target == DrawTargetFront) {
        buffers.frontChanged = true;
        buffers.frontDrawn = true;
        memset(buffers.front.get(), 0, static_cast<size_t>(buffers.width) * sizeof(uint16_t) * buffers.height);
        return 0;
    }
    if (buffers.clearPending || AreBackDrawCallsKept()) {
        buffers.clearPending = true;
        buffers.matched = 0;
        ResetCallList(&buffers.backCalls, true);
        return 0;
    }
    ClearBackRows();
    return 0;
}

// The clear put off, made: the buffer cleared, and the calls made again since redrawn.
static void MakePendingClear() {
    if (!buffers.clearPending) return;
    buffers.clearPending = false;
    // Made whichever buffer is the target now (the front buffer's being shown, say), from within a call or not.
    const bool inCall = buffers.inCall;
    const DrawTarget target = buffers.target;
    buffers.target = DrawTargetBack;
    ClearBackRows();
    const CallList& kept = buffers.keptCalls;
    for (int i = 0; i < buffers.matched; ++i) {
        const NotedCall& noted = kept.calls[i];
        DrawCall call{noted.kind, noted.x, noted.y, {}, {}, noted.kind == DrawCallText ? kept.text + noted.textAt
                                                                                       : nullptr, noted.redraw};
        memcpy(call.values, noted.values, sizeof call.values);
        memcpy(call.means, noted.means, sizeof call.means);
        noted.redraw(call);
    }
    buffers.target = target;
    buffers.inCall = inCall;
}

// Notes the call among those that made the back buffer; false where there is no room, the list then incomplete.
static bool NoteCall(const DrawCall& call) {
    CallList& list = buffers.backCalls;
    const size_t length = call.text ? strlen(call.text) : 0;
    if (!list.complete || list.count == kMaxCalls || length >= static_cast<size_t>(kMaxTextBytes - list.textUsed)) {
        list.complete = false;
        return false;
    }
    NotedCall& noted = list.calls[list.count++];
    noted.kind = call.kind;
    noted.x = call.x;
    noted.y = call.y;
    memcpy(noted.values, call.values, sizeof noted.values);
    memcpy(noted.means, call.means, sizeof noted.means);
    noted.redraw = call.redraw;
    noted.textAt = list.textUsed;
    noted.textLength = static_cast<int>(length);
    memcpy(list.text + list.textUsed, call.text ? call.text : "", length + 1);
    list.textUsed += static_cast<int>(length) + 1;
    return true;
}

bool StartDrawCall(const DrawCall& call) {
    buffers.inCall = true;
    if (!buffers.back || buffers.target != DrawTargetBack) return true;
    if (buffers.clearPending) {
        const CallList &list = buffers.backCalls, &kept = buffers.keptCalls;
        if (buffers.matched < kept.count && NoteCall(call) &&
            AreCallsEqual(list.calls[list.count - 1], kept.calls[buffers.matched], list, kept)) {
            ++buffers.matched;
            return false;
        }
        // Made now, the clear forgets this call too: it is noted again after the calls matched so far.
        MakePendingClear();
    }
    NoteCall(call);
    return true;
}

void EndDrawCall() {
    buffers.inCall = false;
}

void KeepBackDrawCalls() {
    // Not all of the calls of the frame put off made again: the buffer is no longer that frame.
    if (buffers.clearPending && buffers.matched < buffers.keptCalls.count) MakePendingClear();
    CopyCallList(buffers.backCalls, &buffers.keptCalls);
}

bool AreBackDrawCallsKept() {
    const CallList &now = buffers.backCalls, &kept = buffers.keptCalls;
    if (!buffers.back || !now.complete || !kept.complete || now.count != kept.count) return false;
    for (int i = 0; i < now.count; ++i) {
        if (!AreCallsEqual(now.calls[i], kept.calls[i], now, kept)) return false;
    }
    return true;
}

void ForgetBackDrawCalls() {
    MakePendingClear();
    buffers.keptCalls.complete = false;
}

void ForgetPictureDrawCalls() {
    MakePendingClear();
    buffers.keptCalls.complete = false;
    buffers.backCalls.complete = false;
}

int MakeColor(int red, int green, int blue) {
    return PackRgb565(red, green, blue);
}
