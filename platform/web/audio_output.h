// The page's audio output: opened at start on the audio context the page made at the player's press, it asks
// the core's mixer for every buffer.
#pragma once

// StartPlatform calls this: 0 when the page has an audio output, -1 when it has none (the game runs silent).
int StartSoundDevice();
// ProcessMessage calls this every frame: logs when the output has started playing or, 2 s after it was
// opened, tells the player it has not. (Closed while nothing sounds, it opens again itself when a voice starts.)
void CheckSoundDevice();
// EndPlatform calls this: closes the output, then stops and releases every sound.
void EndSoundDevice();
