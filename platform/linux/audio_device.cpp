// The sound device: SDL_OpenAudioDevice with a callback that has the core's mixer fill each buffer. SDL keeps
// the format we ask for (converting, should the hardware want another), so the mixer always mixes 44.1 kHz
// signed 16-bit stereo. While nothing sounds the device idles: SDL's audio thread, which would otherwise wake
// for every buffer (pausing the device does not stop it), waits in the callback until the mixer says a voice
// has started, and mixes that voice's first buffer the moment it does. Depends on SDL2's audio subsystem;
// knows nothing of sounds or voices.
#include "linux/audio_device.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/mixer.h"
#include "linux/tools_seam.h"
#include "log.h"

namespace {
constexpr int kDeviceRate = 44100;
// Frames the device asks for at a time: about 23 ms at 44.1 kHz.
constexpr int kBufferFrames = 1024;
// Wholly silent buffers handed over before the device idles: whatever the driver still holds (and may play
// again while it waits) is silence by then.
constexpr int kSilentBuffersBeforeIdle = 3;

// Whether the driver may be left waiting while nothing sounds. SDL's own audio thread drives these, and the
// driver plays silence (or nothing) by itself while it is not fed: the sound server's stream or the ALSA
// device runs dry, the dummy driver throws everything away. Not so for the others: the disk driver's file is a
// recording whose length is its clock, and the drivers that call back from their own clock (PipeWire, JACK)
// would be held up themselves, or play their last buffer again.
bool MayIdle(const char* driver) {
    for (const char* idling : {"pulseaudio", "alsa", "dummy"}) {
        if (driver && strcmp(driver, idling) == 0) return true;
    }
    return false;
}
}  // namespace

static struct {
    bool audioStarted = false;  // SDL's audio subsystem is up
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec = {};
    bool mayIdle = false;
    // The audio thread waits on `wake` while idle, until a voice starts or the device closes.
    std::mutex idleLock;
    std::condition_variable wake;
    bool soundStarted = false;  // a voice started since the audio thread last looked
    bool closing = false;
    bool idle = false;           // the audio thread waits
    int silentBuffers = 0;       // the audio thread's own: wholly silent buffers handed over in a row
    std::atomic<SoundDeviceTap> tap{nullptr};  // the tests' and benchmarks' view of each buffer handed over
} audio;

// The mixer calls this when a voice starts while none sounded.
static void WakeDevice() {
    {
        std::lock_guard<std::mutex> hold(audio.idleLock);
        audio.soundStarted = true;
    }
    audio.wake.notify_one();
}

// SDL's audio thread calls this for every buffer; while idle it waits here, and no buffer is asked for. SDL
// holds the device's lock around the call: EndSoundDevice lets the wait go before closing, and SDL's notice of
// a removed device, where another of its threads gives it, waits until a sound starts.
static void FillBuffer(void* /*unused*/, Uint8* stream, int bytes) {
    if (audio.mayIdle) {
        std::unique_lock<std::mutex> hold(audio.idleLock);
        if (audio.silentBuffers >= kSilentBuffersBeforeIdle && !audio.soundStarted && !audio.closing) {
            audio.idle = true;
            audio.wake.wait(hold, [] { return audio.soundStarted || audio.closing; });
            audio.idle = false;
        }
        // A voice started from now on wakes the device again should it find this buffer silent.
        audio.soundStarted = false;
    }
    const bool silent = CountSoundingVoices() == 0;
    int16_t* samples = reinterpret_cast<int16_t*>(stream);
    MixSounds(samples, bytes / 4);
    audio.silentBuffers = silent ? (audio.silentBuffers < kSilentBuffersBeforeIdle ? audio.silentBuffers + 1
                                                                                     : audio.silentBuffers)
                                 : 0;
    if (SoundDeviceTap tap = audio.tap) tap(samples, bytes / 4);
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
    {
        std::lock_guard<std::mutex> hold(audio.idleLock);
        audio.mayIdle = MayIdle(SDL_GetCurrentAudioDriver());
        audio.soundStarted = false;
        audio.closing = false;
        audio.silentBuffers = 0;
    }
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &audio.spec, 0);
    if (audio.device == 0) {
        WriteLog("No sound device (audio driver %s): %s", SDL_GetCurrentAudioDriver(), SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.audioStarted = false;
        return -1;
    }
    StartMixer(audio.spec.freq, audio.mayIdle ? WakeDevice : nullptr);
    SDL_PauseAudioDevice(audio.device, 0);
    const SDL_AudioFormat format = audio.spec.format;
    const char* kind = SDL_AUDIO_ISFLOAT(format) ? "float" : SDL_AUDIO_ISSIGNED(format) ? "signed" : "unsigned";
    WriteLog("Sound device: audio driver %s, %d Hz, %d-bit %s, %d channels%s", SDL_GetCurrentAudioDriver(),
             audio.spec.freq, SDL_AUDIO_BITSIZE(format), kind, audio.spec.channels,
             audio.mayIdle ? ", idle while nothing sounds" : "");
    return 0;
}

void EndSoundDevice() {
    if (audio.device != 0) {
        // The audio thread is let out of its wait first: SDL closes the device under the lock the callback
        // runs in.
        {
            std::lock_guard<std::mutex> hold(audio.idleLock);
            audio.closing = true;
        }
        audio.wake.notify_one();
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

bool IsSoundDeviceIdle() {
    std::lock_guard<std::mutex> hold(audio.idleLock);
    return audio.idle;
}

void TapSoundDevice(SoundDeviceTap tap) {
    audio.tap = tap;
}
