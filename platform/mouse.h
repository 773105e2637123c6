// The mouse: pointer position and buttons, read live from the system at every call.
#pragma once

// Bits of ReadMouseButtons.
enum MouseButton {
    MouseLeft = 1,
    MouseRight = 2,
    MouseMiddle = 4,
};

// The scene calls this once a frame: the pointer relative to the client area's top-left, not clamped.
int ReadMousePosition(int* x, int* y);
// The scene calls this up to twice a frame: the buttons held down now, as MouseButton bits.
int ReadMouseButtons();
