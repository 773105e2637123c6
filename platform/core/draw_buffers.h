// The two drawing buffers (front and back, RGB565), which one drawing goes to, which rows of the back buffer
// were drawn into, and with what: clearing touches only rows that hold something, the present step compares only
// rows written since the last frame went on screen, and a frame drawn by the same calls as the one on screen
// needs neither a clear, nor its drawing, nor a compare.
// Portable C++ only: no system, no library; the system's part shows the buffers, this file only keeps them.
#pragma once
#include <cstddef>
#include <cstdint>

// A block of 16-bit RGB565 pixels as the drawing code sees it.
struct DrawBuffer {
    uint16_t* pixels;  // null before the buffers are started
    int width;
    int height;
    int pitch;  // in pixels
};

// The platform's start calls this once the window exists: both buffers black, drawing going to the front one.
bool StartDrawBuffers(int width, int height);
// The platform's end calls this: the buffers are released and drawing goes nowhere.
void EndDrawBuffers();
// Whoever writes pixels it cannot name the rows of calls this: the buffer of the current drawing target, every
// row of it counted as drawn into.
DrawBuffer GetDrawBuffer();
// Picture and glyph drawing call this before they draw: the buffer of the current drawing target, rows
// [top, bottom) counted as drawn into (clipped to the buffer). They write no other rows.
DrawBuffer GetDrawBufferRows(int top, int bottom);
// Text drawing calls this before it draws anything: whether there is a drawing target at all.
bool HasDrawBuffer();
// The present step calls these to read what it shows.
const uint16_t* GetBackPixels();
const uint16_t* GetFrontPixels();
// The present step calls this: the buffers' size in pixels (0 x 0 before start).
void GetDrawBufferSize(int* width, int* height);
// The event step calls this every frame: true once if the front buffer was drawn into since the last call.
bool TakeFrontChanged();
// The present step calls this: true while nothing has drawn into (or cleared) the front buffer since the start,
// so that it is all black.
bool IsFrontBufferUntouched();
// The present step calls these: whether row y of the back buffer was written (drawn into or cleared) since
// the last call of ForgetBackRowsWritten.
bool IsBackRowWritten(int y);
void ForgetBackRowsWritten();

// What one picture or text drawing call into the back buffer was, all that its pixels follow from: the kind of
// call, where, and with what (a picture's handle and transparency; a text's baseline, colour, decoder and
// rasteriser, and its bytes).
using DrawMeans = void (*)();  // a decoder or rasteriser, as any function
struct DrawCall {
    int kind;  // DrawCallPicture or DrawCallText
    long long x;
    long long y;
    int values[3];
    DrawMeans means[2];
    const char* text;  // null for a picture
    void (*redraw)(const DrawCall& call);  // makes the same call again
};
enum { DrawCallPicture = 1, DrawCallText = 2 };
// Picture and text drawing call these around the writes of one call: the call is noted as one of those that made
// the back buffer since it was last cleared (where the back buffer is the target), and the rows it asks for
// between the two are not counted as written by anything unnoted. Any other row asked for does count so.
// False where the call's pixels are in the buffer already, so that it writes nothing: a clear of the back buffer
// that holds the frame on screen is put off while the calls after it are those that made that frame, and made
// (the clear, and those calls again through their redraw) at the first call that is not, or when anything else
// reads or writes the back buffer.
bool StartDrawCall(const DrawCall& call);
void EndDrawCall();
// The present step calls these. Keeps the calls that made the back buffer as those of the frame on screen.
void KeepBackDrawCalls();
// Whether the back buffer was made, since its last clear, by the very calls kept, none other writing into it, so
// that its pixels are those it had when they were kept (the pictures drawn unchanged: deleting one forgets them).
bool AreBackDrawCallsKept();
// The calls kept are forgotten (the screen shows another frame, or its pixels are not known).
void ForgetBackDrawCalls();
// The tests' and benchmarks' view: bytes of the back buffer cleared since the start.
size_t CountBytesCleared();
// Deleting a picture calls this before the picture goes: its handle may stand for other pixels from then on, so
// that no call made so far is taken to give the pixels it gave.
void ForgetPictureDrawCalls();
