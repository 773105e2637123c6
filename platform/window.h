// The window, its two drawing buffers and the pace of frames: the platform's start and end.
#pragma once

// Drawing buffers a drawing operation can go to.
enum DrawTarget {
    DrawTargetFront,  // what the window shows now
    DrawTargetBack,   // off screen, shown by PresentFrame
};

// The entry point calls these three before StartPlatform; they only record their values.
int SetScreenMode(int width, int height, int colorDepth, int refreshRate);
// The entry point calls this before StartPlatform: true for a desktop window, false for full screen.
int ChangeWindowMode(bool windowed);
// The entry point calls this before StartPlatform with the Shift-JIS caption; it also names the single running copy.
int SetWindowCaption(const char* caption);

// The entry point calls this once: 0 with the window shown black, -1 when it cannot start (nothing is shown then).
int StartPlatform();
// The entry point calls this after the frame loop: shuts down sound, graphics and window and releases every handle.
int EndPlatform();

// The entry point calls this before every frame: 0 to go on, -1 once the window has been closed.
// While the window is minimised or inactive it waits for events and returns only when it is active or closed.
int ProcessMessage();

// The entry point calls this once after start: where drawing and clearing go from then on.
int SelectDrawTarget(DrawTarget target);
// The entry point calls this at the end of every frame: fills the drawing target with black.
int ClearDrawTarget();
// The entry point calls this after every frame: waits for the display's next refresh and shows the back buffer.
int PresentFrame();

// The scene calls this once for its text colour: a colour value in the screen's pixel format.
int MakeColor(int red, int green, int blue);
