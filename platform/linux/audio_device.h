// The sound device on SDL2's audio: opened at start, it asks the core's mixer for every buffer.
#pragma once

// StartPlatform calls this after the video is up: opens the sound device (44.1 kHz, 16-bit, stereo).
// 0 when it could, -1 when there is no device; either way the platform runs on, silent in the second case.
int StartSoundDevice();
// EndPlatform calls this: closes the device, then stops and releases every sound.
void EndSoundDevice();
// Tests call this: the device's rate, sample bits and channels, or false while no device is open.
bool GetSoundDeviceFormat(int* rate, int* bits, int* channels);
