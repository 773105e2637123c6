// The mixer: a table of decoded sounds, each with voices of its own that play, rotate, stop and rewind, and
// the sum of all sounding voices for the device. The game's thread and the device's audio thread share it
// under one lock, and so does a thread that decodes a reserved sound's samples; sample memory is only ever freed
// outside the lock, by the game's thread or by a decoding thread whose samples were refused.
// Depends on nothing but the C++ library.
#include "core/mixer.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "sound.h"

namespace {
struct Voice {
    bool sounding = false;
    bool looping = false;
    size_t frame = 0;  // the next frame it plays
};

struct Sound {
    std::vector<int16_t> samples;  // empty once deleted, and while pending
    bool pending = false;          // reserved: the samples are still being decoded
    std::unique_ptr<Voice[]> voices;
    int voiceCount = 0;
    int nextVoice = 0;  // the voice the next play goes to: 0 first, then 1, ..., wrapping after the last
};

// One voice that sounds: the mixer walks these, not every sound ever stored.
struct SoundingVoice {
    size_t sound;  // index into sounds
    int voice;
};

// Frames summed at a time, on the audio thread's stack.
constexpr int kMixChunkFrames = 256;
}  // namespace

static struct {
    std::mutex lock;  // guards everything below once the device runs
    std::condition_variable settled;  // told when a pending sound gets its samples or stops being pending
    int rate = 0;     // 0 while there is no device
    SoundStartedHook soundStarted = nullptr;
    // Handle n is sounds[n - 1]. Handles are never reused, so an old one cannot reach a newer sound.
    std::vector<Sound> sounds;
    // Every voice that sounds, in no order; room for every voice of every stored sound is reserved as each
    // is stored, so that playing never allocates.
    std::vector<SoundingVoice> sounding;
    size_t storedVoices = 0;
} mixer;

// Stops every voice of the sound at index and takes them off the sounding list. Under the lock.
static void SilenceSound(size_t index) {
    Sound& sound = mixer.sounds[index];
    for (int voice = 0; voice < sound.voiceCount; ++voice) sound.voices[voice].sounding = false;
    std::vector<SoundingVoice>& list = mixer.sounding;
    list.erase(std::remove_if(list.begin(), list.end(), [index](const SoundingVoice& v) { return v.sound == index; }),
               list.end());
}

// The sound behind a handle, or null when there is none (never loaded, deleted, or no device). Under the lock.
static Sound* FindSound(int handle) {
    if (mixer.rate == 0 || handle < 1 || static_cast<size_t>(handle) > mixer.sounds.size()) return nullptr;
    Sound* found = &mixer.sounds[static_cast<size_t>(handle) - 1];
    return found->samples.empty() && !found->pending ? nullptr : found;
}

void StartMixer(int rate, SoundStartedHook soundStarted) {
    std::lock_guard<std::mutex> hold(mixer.lock);
    mixer.rate = rate > 0 ? rate : 0;
    mixer.soundStarted = mixer.rate > 0 ? soundStarted : nullptr;
}

void EndMixer() {
    std::vector<std::vector<int16_t>> released;
    {
        std::lock_guard<std::mutex> hold(mixer.lock);
        mixer.rate = 0;
        mixer.soundStarted = nullptr;
        released.reserve(mixer.sounds.size());
        mixer.sounding.clear();
        mixer.storedVoices = 0;
        for (Sound& sound : mixer.sounds) {
            released.push_back(std::move(sound.samples));
            sound.samples.clear();
            sound.voices.reset();
            sound.voiceCount = 0;
            sound.pending = false;
        }
    }
    mixer.settled.notify_all();
}

int GetMixerRate() {
    std::lock_guard<std::mutex> hold(mixer.lock);
    return mixer.rate;
}

int StoreSound(std::vector<int16_t>&& samples, int voices) {
    if (samples.size() < 2) return -1;
    const int handle = ReserveSound(voices);
    if (handle > 0 && !FillSound(handle, std::move(samples))) return -1;
    return handle;
}

int ReserveSound(int voices) {
    if (voices < 1) return -1;
    Sound sound;
    sound.voices.reset(new Voice[static_cast<size_t>(voices)]);
    sound.voiceCount = voices;
    sound.pending = true;
    std::lock_guard<std::mutex> hold(mixer.lock);
    if (mixer.rate == 0) return -1;
    mixer.storedVoices += static_cast<size_t>(voices);
    mixer.sounding.reserve(mixer.storedVoices);
    mixer.sounds.push_back(std::move(sound));
    return static_cast<int>(mixer.sounds.size());
}

// Stops a pending sound's voices and makes it as a deleted one. Under the lock.
static void ForgetPendingSound(Sound* sound, int handle) {
    SilenceSound(static_cast<size_t>(handle) - 1);
    mixer.storedVoices -= static_cast<size_t>(sound->voiceCount);
    sound->pending = false;
}

bool FillSound(int handle, std::vector<int16_t>&& samples) {
    std::vector<int16_t> refused;
    bool filled = false;
    {
        std::lock_guard<std::mutex> hold(mixer.lock);
        Sound* found = FindSound(handle);
        if (found != nullptr && found->pending) {
            if (samples.size() < 2) {
                ForgetPendingSound(found, handle);
            } else {
                samples.resize(samples.size() / 2 * 2);
                found->samples = std::move(samples);
                found->pending = false;
                filled = true;
            }
        }
        if (!filled) refused = std::move(samples);
    }
    mixer.settled.notify_all();
    return filled;
}

void DropSound(int handle) {
    {
        std::lock_guard<std::mutex> hold(mixer.lock);
        Sound* found = FindSound(handle);
        if (found != nullptr && found->pending) ForgetPendingSound(found, handle);
    }
    mixer.settled.notify_all();
}

long GetSoundFrames(int handle) {
    std::unique_lock<std::mutex> hold(mixer.lock);
    mixer.settled.wait(hold, [handle] {
        const Sound* found = FindSound(handle);
        return found == nullptr || !found->pending;
    });
    const Sound* found = FindSound(handle);
    return found ? static_cast<long>(found->samples.size() / 2) : -1;
}

int DeleteSound(int handle) {
    std::vector<int16_t> released;
    {
        std::lock_guard<std::mutex> hold(mixer.lock);
        Sound* found = FindSound(handle);
        if (found == nullptr) return -1;
        // Its voices stop first; the samples go once the lock is let go, so the audio thread never waits on it.
        // A pending sound's samples are refused when they come.
        SilenceSound(static_cast<size_t>(handle) - 1);
        mixer.storedVoices -= static_cast<size_t>(found->voiceCount);
        released = std::move(found->samples);
        found->samples.clear();
        found->pending = false;
    }
    mixer.settled.notify_all();
    return 0;
}

// fromStart is ignored: a voice that plays again always starts at the sound's beginning.
int PlaySound(int handle, PlayMode mode, bool /*fromStart*/) {
    SoundStartedHook wake = nullptr;
    {
        std::lock_guard<std::mutex> hold(mixer.lock);
        Sound* found = FindSound(handle);
        if (found == nullptr) return -1;
        const int index = found->nextVoice;
        Voice& voice = found->voices[index];
        found->nextVoice = (found->nextVoice + 1) % found->voiceCount;
        if (mixer.sounding.empty()) wake = mixer.soundStarted;
        // Stopped if it still sounds, rewound and started.
        if (!voice.sounding) mixer.sounding.push_back({static_cast<size_t>(handle) - 1, index});
        voice.frame = 0;
        voice.looping = mode == PlayLoop;
        voice.sounding = true;
    }
    // Told once the voice can be mixed: a device that wakes now finds it.
    if (wake) wake();
    return 0;
}

int StopSound(int handle) {
    std::lock_guard<std::mutex> hold(mixer.lock);
    Sound* found = FindSound(handle);
    if (found == nullptr) return -1;
    SilenceSound(static_cast<size_t>(handle) - 1);
    return 0;
}

int CountSoundingVoices() {
    std::lock_guard<std::mutex> hold(mixer.lock);
    return static_cast<int>(mixer.sounding.size());
}

int CheckSoundPlaying(int handle) {
    std::lock_guard<std::mutex> hold(mixer.lock);
    Sound* found = FindSound(handle);
    if (found == nullptr) return -1;
    for (int voice = 0; voice < found->voiceCount; ++voice) {
        if (found->voices[voice].sounding) return 1;
    }
    return 0;
}

// Adds `frames` frames of one voice into sum, from where it stands; a voice that reaches the end wraps when it
// loops and falls silent when it does not.
static void AddVoice(const std::vector<int16_t>& samples, Voice& voice, int32_t* sum, int frames) {
    const size_t length = samples.size() / 2;
    int done = 0;
    while (done < frames && voice.sounding) {
        if (voice.frame >= length) {
            if (!voice.looping) {
                voice.sounding = false;
                break;
            }
            voice.frame = 0;
        }
        const size_t take = std::min(static_cast<size_t>(frames - done), length - voice.frame);
        const int16_t* from = samples.data() + voice.frame * 2;
        int32_t* to = sum + static_cast<size_t>(done) * 2;
        for (size_t i = 0; i < take * 2; ++i) to[i] += from[i];
        voice.frame += take;
        done += static_cast<int>(take);
    }
    if (voice.sounding && voice.frame >= length && !voice.looping) voice.sounding = false;
}

void MixSounds(int16_t* out, int frames) {
    std::lock_guard<std::mutex> hold(mixer.lock);
    for (int start = 0; start < frames; start += kMixChunkFrames) {
        const int count = std::min(kMixChunkFrames, frames - start);
        int32_t sum[kMixChunkFrames * 2] = {};
        for (size_t i = 0; i < mixer.sounding.size();) {
            const SoundingVoice at = mixer.sounding[i];
            Sound& sound = mixer.sounds[at.sound];
            if (sound.pending) {  // silent, at its first frame, until its samples come
                ++i;
                continue;
            }
            Voice& voice = sound.voices[at.voice];
            AddVoice(sound.samples, voice, sum, count);
            if (voice.sounding) {
                ++i;
            } else {  // ended: the last one takes its place
                mixer.sounding[i] = mixer.sounding.back();
                mixer.sounding.pop_back();
            }
        }
        int16_t* to = out + static_cast<size_t>(start) * 2;
        for (int i = 0; i < count * 2; ++i) to[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    }
}
