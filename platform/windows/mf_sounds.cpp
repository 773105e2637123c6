// Sounds: not yet decoded on Windows; every sound is refused and the game runs silent.
#include "sound.h"

#include "audio_device.h"
#include "core/mixer.h"
#include "log.h"

int StartSoundDevice() {
    WriteLog("No sound device: sound is not yet played on Windows");
    return -1;
}

void EndSoundDevice() {}

int LoadSound(const char* path, int /*voices*/, int /*bufferSize*/) {
    WriteLog("Sound: could not load \"%s\": there is no sound device", path ? path : "");
    return -1;
}
