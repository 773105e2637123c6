// Our own mixer: decoded sounds, their voices, and every sounding voice summed into the device's buffers.
// Portable C++ only: the system's decoder hands this file PCM, its sound device asks it for each buffer.
// Samples are signed 16-bit, two channels interleaved (left, right), at the rate the device was opened with.
#pragma once
#include <cstdint>
#include <vector>

// What a sound device that idles while nothing sounds hands the mixer: called whenever a voice starts while
// none sounded, on the thread that started it and outside the mixer's lock, so that the device can wake and
// ask for the voice's first buffer at once.
using SoundStartedHook = void (*)();

// The sound device calls this once it is open: sounds can be loaded and are mixed at `rate` from now on, and
// `soundStarted`, when given, is called as above until EndMixer.
void StartMixer(int rate, SoundStartedHook soundStarted = nullptr);
// The sound device calls this after closing: every sound stops and is released; the handles stay invalid.
void EndMixer();
// The sound loader calls this: the rate to decode to, or 0 while there is no device.
int GetMixerRate();

// The sound loader calls this with a whole decoded sound at the mixer's rate: a handle > 0 owning `voices`
// voices, or -1 while there is no device. Handles are never given twice.
int StoreSound(std::vector<int16_t>&& samples, int voices);
// The sound loader calls this before a sound is decoded on a thread of its own: a handle > 0 owning `voices`
// voices whose samples are still to come (FillSound or DropSound), or -1 while there is no device. Its voices
// play, stop and count as sounding before then, silent and standing at their first frame until the samples come.
int ReserveSound(int voices);
// The decoding thread calls this with a reserved sound's whole samples at the mixer's rate: its voices that
// already sound start from their first frame. False (the samples let go) when there are fewer than two, or the
// sound was deleted or the mixer ended meanwhile.
bool FillSound(int sound, std::vector<int16_t>&& samples);
// The decoding thread calls this for a reserved sound that could not be decoded: its voices stop and the handle
// is as a deleted one.
void DropSound(int sound);
// Tests and the log call this: the sound's length in frames (a frame is a left and a right sample), or -1;
// for a reserved sound, once its samples have come or it was dropped.
long GetSoundFrames(int sound);

// The sound device and tests call this: how many voices sound now, over every sound. Their cost is what each
// buffer's mix costs, however many sounds have been stored and deleted before.
int CountSoundingVoices();

// The sound device's audio thread calls this for every buffer: `frames` frames of every sounding voice summed,
// saturated at the 16-bit limits; silence where nothing sounds. Allocates nothing; holds the mixer's lock only
// while it mixes this one buffer.
void MixSounds(int16_t* out, int frames);
