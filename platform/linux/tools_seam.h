// What the Linux platform offers the programs built beside it but outside it: the benchmarks (bench/), the
// fuzz targets (fuzz/) and the web build's tools made with the Linux parts (tools/web/make_text_data.cpp,
// tests/web/make_reference_sound.cpp). They link platform_parts (or the whole platform) and reach into
// platform/linux/ through this header alone; besides it they use the game's view of the platform (window.h,
// text.h, sound.h, ...) and the core. The files that define these include this header, so that a declaration
// here that no longer matches its definition fails their build.
#pragma once
#include <cstdint>

// The sound device (audio_device.cpp), which the benchmarks and the sound fuzzer start without a window:
// StartSoundDevice opens it (0, or -1 when there is no device), EndSoundDevice closes it and releases every
// sound. While it is open, IsSoundDeviceIdle tells whether its audio thread waits for a sound, and `tap` (or
// nothing, with null) is called on that thread with every buffer as it is handed to the driver, mixed.
int StartSoundDevice();
void EndSoundDevice();
bool IsSoundDeviceIdle();
using SoundDeviceTap = void (*)(const int16_t* samples, int frames);
void TapSoundDevice(SoundDeviceTap tap);

// The default font (font.cpp), which DrawText and MeasureText draw and measure with: StartText starts finding
// and opening it on a thread of its own and returns 0 at once (the first DrawText or MeasureText waits for
// it); EndText releases the glyph cache and the face.
int StartText();
void EndText();

