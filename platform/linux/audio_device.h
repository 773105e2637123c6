// The sound device on SDL2's audio: opened at start, it asks the core's mixer for every buffer while anything
// sounds, and idles while nothing does.
#pragma once
#include <cstdint>

// StartPlatform calls this after the video is up: opens the sound device (44.1 kHz, 16-bit, stereo).
// 0 when it could, -1 when there is no device; either way the platform runs on, silent in the second case.
int StartSoundDevice();
// EndPlatform calls this: closes the device, then stops and releases every sound.
void EndSoundDevice();
// Tests call this: the device's rate, sample bits and channels, or false while no device is open.
bool GetSoundDeviceFormat(int* rate, int* bits, int* channels);
// Tests and benchmarks call this: whether the device idles now, its audio thread waiting for a sound.
bool IsSoundDeviceIdle();
// Tests and benchmarks call this: `tap` (or nothing, with null) is called on the audio thread with every
// buffer as it is handed to the driver, mixed.
using SoundDeviceTap = void (*)(const int16_t* samples, int frames);
void TapSoundDevice(SoundDeviceTap tap);
