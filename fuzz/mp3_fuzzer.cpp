// Feeds arbitrary bytes to the sound loader on SDL's dummy audio device, then plays and stops what it made. A
// sound the core reads as claiming more than the limit, as the Windows loader reads it before decoding, must
// be one libmpg123 refuses too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/asset_limits.h"
#include "linux/loaders.h"
#include "linux/audio_device.h"
#include "sound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (StartSoundDevice() != 0) abort();
    // Released at exit, so that the leak check sees only what the inputs leave behind.
    atexit(EndSoundDevice);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int sound = LoadSoundFromMemory(data, size, 3, "fuzz.mp3");
    if (sound < 0) return 0;
    if (ReadMp3ClaimedSeconds(data, size) > kMaxSoundSeconds) abort();
    PlaySound(sound, PlayBackground, true);
    StopSound(sound);
    DeleteSound(sound);
    return 0;
}
