// The sound device: SDL_OpenAudioDevice with a callback that has the core's mixer fill each buffer. SDL keeps
// the format we ask for (converting, should the hardware want another), so the mixer always mixes 44.1 kHz
// signed 16-bit stereo. Depends on SDL2's audio subsystem; knows nothing of sounds or voices.
#include "linux/audio_device.h"

#include <SDL.h>

#include <cstdint>

#include "core/mixer.h"
#include "log.h"

namespace {
constexpr int kDeviceRate = 44100;
// Frames the device asks for at a time: about 23 ms at 44.1 kHz.
constexpr int kBufferFrames = 1024;
}  // namespace

static struct {
    bool audioStarted = false;  // SDL's audio subsystem is up
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec = {};
} audio;

// SDL's audio thread calls this for every buffer.
static void FillBuffer(void* /*unused*/, Uint8* stream, int bytes) {
    MixSounds(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

int StartSoundDevice() {
    if (audio.device != 0) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        WriteLog("No sound device: SDL's audio could not start: %s", SDL_GetError());
        return -1;
    }
    audio.audioStarted = true;
    SDL_AudioSpec wanted = {};
    wanted.freq = kDeviceRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = kBufferFrames;
    wanted.callback = FillBuffer;
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &audio.spec, 0);
    if (audio.device == 0) {
        WriteLog("No sound device (audio driver %s): %s", SDL_GetCurrentAudioDriver(), SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.audioStarted = false;
        return -1;
    }
    StartMixer(audio.spec.freq);
    SDL_PauseAudioDevice(audio.device, 0);
    const SDL_AudioFormat format = audio.spec.format;
    const char* kind = SDL_AUDIO_ISFLOAT(format) ? "float" : SDL_AUDIO_ISSIGNED(format) ? "signed" : "unsigned";
    WriteLog("Sound device: audio driver %s, %d Hz, %d-bit %s, %d channels", SDL_GetCurrentAudioDriver(),
             audio.spec.freq, SDL_AUDIO_BITSIZE(format), kind, audio.spec.channels);
    return 0;
}

void EndSoundDevice() {
    if (audio.device != 0) {
        // Closed first: the callback has returned for good before the mixer lets go of the samples.
        SDL_CloseAudioDevice(audio.device);
        audio.device = 0;
        EndMixer();
    }
    if (audio.audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.audioStarted = false;
    }
}

bool GetSoundDeviceFormat(int* rate, int* bits, int* channels) {
    if (audio.device == 0) return false;
    *rate = audio.spec.freq;
    *bits = SDL_AUDIO_BITSIZE(audio.spec.format);
    *channels = audio.spec.channels;
    return true;
}
