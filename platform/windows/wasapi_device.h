// The sound device on WASAPI: opened at start, it asks the core's mixer for every buffer.
#pragma once

// StartPlatform calls this after COM started: opens the default output device in shared mode (44.1 kHz,
// 16-bit, stereo, the system converting as it must) with a thread of its own. 0 when it could, -1 when there
// is no device; either way the platform runs on, silent in the second case.
int StartSoundDevice();
// EndPlatform calls this: stops the device's thread and closes it, then stops and releases every sound.
void EndSoundDevice();
// Tests call this: whether the stream is stopped while nothing sounds, its thread waiting for a sound.
bool IsSoundDeviceIdle();
// Tests call this before StartSoundDevice: how long a stopped stream waits for a sound before it is released
// (a second unless set; 0xFFFFFFFF, INFINITE, never).
void SetSoundDeviceReleaseDelay(unsigned long milliseconds);
