// Sounds: decoded in full from MP3 files when loaded, played on voices of their own.
#pragma once

// How PlaySound plays a sound.
enum PlayMode {
    PlayBackground,  // once, returning at once
    PlayLoop,        // over and over until stopped, returning at once
};

// The entry point calls this at start with a Shift-JIS path: a handle > 0 owning `voices` voices, or -1
// (also when there is no sound device). bufferSize is ignored: every sound is decoded in full.
int LoadSound(const char* path, int voices, int bufferSize);
// Whoever loaded a sound may call this when done with it; EndPlatform releases the rest.
int DeleteSound(int sound);
// The scene calls this to start a sound on its next voice (wrapping after the last), stopping that voice first.
int PlaySound(int sound, PlayMode mode, bool fromStart);
// The scene calls this every frame it wants silence: stops every voice of the sound; cheap when nothing sounds.
int StopSound(int sound);
// Tests call this: 1 while any voice of the sound sounds, 0 when none does, -1 for no sound.
int CheckSoundPlaying(int sound);
