// The platform's parts as StartPlatform and EndPlatform drive them; tests drive them directly.
#pragma once
#include <cstdint>

// StartPlatform calls this after the video is up: opens the sound device (44.1 kHz, 16-bit, stereo).
// 0 when it could, -1 when there is no device; either way the platform runs on, silent in the second case.
int StartSoundDevice();
// EndPlatform calls this: stops and releases every sound, then closes the device.
void EndSoundDevice();

// PresentFrame calls this after the first frame: starts finding and opening the default font, on a thread of
// its own, and returns 0 at once; the first DrawText or MeasureText waits for it. Where no face could be had,
// text draws nothing.
int StartText();
// EndPlatform calls this: releases the glyph cache and the face.
void EndText();

// EndPlatform calls this: releases every picture still loaded.
void DeleteAllImages();

// StartPlatform calls this once the window exists: the X11 display and window the pointer is read against,
// or null and 0 to read it through SDL instead.
void AttachMouse(void* x11Display, unsigned long x11Window);
// EndPlatform calls this before the window goes: the mouse reads nothing from then on.
void DetachMouse();

// The picture loader and the text code share the screen's pixel format: 8-bit red, green, blue to RGB565.
inline uint16_t PackRgb565(int red, int green, int blue) {
    return static_cast<uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | ((blue & 0xF8) >> 3));
}
