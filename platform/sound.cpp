// Sounds on SDL_mixer: each file is decoded in full to PCM when loaded, and each sound plays on mixer
// channels of its own, one per voice.
#include "sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/asset_file.h"
#include "internal/loaders.h"
#include "internal/parts.h"
#include "log.h"

namespace {
// The largest sound file read, far above any tune or effect the game has.
constexpr size_t kMaxSoundFileBytes = 64u << 20;
// Frames the mixer mixes at a time: about 23 ms at 44.1 kHz.
constexpr int kMixFrames = 1024;
// The device's format: 44.1 kHz, signed 16-bit, stereo, so 4 bytes a frame.
constexpr int kDeviceRate = 44100;
constexpr int kBytesPerFrame = 4;
// The most voices one sound may ask for; far more than any sound needs, and no risk of overflowing the count.
constexpr int kMaxVoices = 256;
// The longest sound decoded: ten minutes is 100 MiB of samples in the device's format.
constexpr double kMaxSeconds = 600.0;

struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
struct MusicDeleter {
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};

struct LoadedSound {
    std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk;  // null once the sound is deleted
    int firstChannel = 0;                            // its voices are the channels from here on
    int voices = 0;
    int nextVoice = 0;  // the voice the next play goes to: 0 first, then 1, ..., wrapping after the last
};
}  // namespace

static struct {
    bool audioStarted = false;  // SDL's audio subsystem is up
    bool deviceOpen = false;    // the mixer has a device; without one every call is silent
    int channelsGiven = 0;      // mixer channels handed out to sounds since the device opened
    // Handle n is sounds[n - 1]. Handles are never reused, so an old one cannot reach a newer sound.
    std::vector<LoadedSound> sounds;
} sound;

// The sound behind a handle, or null when there is none (never loaded, deleted, or no device).
static LoadedSound* FindSound(int handle) {
    if (!sound.deviceOpen || handle < 1 || static_cast<size_t>(handle) > sound.sounds.size()) return nullptr;
    LoadedSound* found = &sound.sounds[static_cast<size_t>(handle) - 1];
    return found->chunk ? found : nullptr;
}

static void LogNotLoaded(const char* path, const std::string& reason) {
    WriteLog("Sound: could not load \"%s\": %s", path, reason.c_str());
}

int StartSoundDevice() {
    if (sound.deviceOpen) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        WriteLog("No sound device: SDL's audio could not start: %s", SDL_GetError());
        return -1;
    }
    sound.audioStarted = true;
    // Without MP3 support the device still opens; each MP3 then fails to load, and says why.
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) WriteLog("Sound: no MP3 decoder: %s", Mix_GetError());
    if (Mix_OpenAudio(kDeviceRate, AUDIO_S16SYS, 2, kMixFrames) != 0) {
        WriteLog("No sound device (audio driver %s): %s", SDL_GetCurrentAudioDriver(), Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sound.audioStarted = false;
        return -1;
    }
    sound.deviceOpen = true;
    sound.channelsGiven = 0;
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    const char* kind = SDL_AUDIO_ISFLOAT(format) ? "float" : SDL_AUDIO_ISSIGNED(format) ? "signed" : "unsigned";
    WriteLog("Sound device: audio driver %s, %d Hz, %d-bit %s, %d channels", SDL_GetCurrentAudioDriver(),
             frequency, SDL_AUDIO_BITSIZE(format), kind, channels);
    return 0;
}

void EndSoundDevice() {
    if (sound.deviceOpen) {
        Mix_HaltChannel(-1);
        for (LoadedSound& loaded : sound.sounds) loaded.chunk.reset();
        Mix_CloseAudio();
        sound.deviceOpen = false;
    }
    if (sound.audioStarted) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sound.audioStarted = false;
    }
}

// bufferSize is ignored: the whole file is decoded here, so there is nothing to stream.
int LoadSound(const char* path, int voices, int /*bufferSize*/) {
    if (path == nullptr) {
        LogNotLoaded("(no path)", "no path was given");
        return -1;
    }
    AssetFile file = ReadAssetFile(path, kMaxSoundFileBytes);
    if (!file.error.empty()) {
        LogNotLoaded(file.path.empty() ? "(a path that cannot be shown)" : file.path.c_str(), file.error);
        return -1;
    }
    return LoadSoundFromMemory(file.bytes.data(), file.bytes.size(), voices, file.path.c_str());
}

// Why the bytes cannot be the game's music, or empty when they can: they must be MP3, and at most
// kMaxSeconds long. The music decoder reads the stream's headers only, which tells both without decoding it.
static std::string CheckMp3(const unsigned char* bytes, size_t size) {
    // Only MP3 reaches a decoder: an ID3 tag or an MPEG layer III frame header first. Other formats go
    // no further, so no other decoder (SDL's WAV reader among them) ever sees a user's file.
    const bool tagged = size >= 3 && memcmp(bytes, "ID3", 3) == 0;
    const bool framed = size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE6) == 0xE2;
    if (!tagged && !framed) return "it is not MP3";
    std::unique_ptr<Mix_Music, MusicDeleter> probe(
        Mix_LoadMUS_RW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1));
    if (!probe) return std::string("it is not a sound that can be decoded (") + Mix_GetError() + ")";
    if (Mix_GetMusicType(probe.get()) != MUS_MP3) return "it is not MP3";
    const double seconds = Mix_MusicDuration(probe.get());
    if (seconds > kMaxSeconds) {
        return "it lasts " + std::to_string(static_cast<long>(seconds)) + " s, more than the " +
               std::to_string(static_cast<long>(kMaxSeconds)) + " s a sound may last";
    }
    return std::string();
}

int LoadSoundFromMemory(const unsigned char* bytes, size_t size, int voices, const char* path) {
    if (!sound.deviceOpen) {
        LogNotLoaded(path, "there is no sound device");
        return -1;
    }
    if (voices < 1 || voices > kMaxVoices) {
        LogNotLoaded(path, "it was asked for " + std::to_string(voices) + " voices");
        return -1;
    }
    if (size == 0 || size > kMaxSoundFileBytes) {
        LogNotLoaded(path, size == 0 ? "the file is empty" : "the file is too large");
        return -1;
    }
    std::string refusal = CheckMp3(bytes, size);
    if (!refusal.empty()) {
        LogNotLoaded(path, refusal);
        return -1;
    }
    // SDL_mixer decodes the whole file into the device's format.
    std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk(
        Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1));
    if (!chunk) {
        LogNotLoaded(path, std::string("it is not a sound that can be decoded (") + Mix_GetError() + ")");
        return -1;
    }
    if (chunk->alen == 0) {
        LogNotLoaded(path, "it holds no sound");
        return -1;
    }
    // The sound's voices are new channels after those already given out; the total only grows.
    const int needed = sound.channelsGiven + voices;
    if (Mix_AllocateChannels(-1) < needed && Mix_AllocateChannels(needed) < needed) {
        LogNotLoaded(path, "the mixer has no room for " + std::to_string(voices) + " more voices");
        return -1;
    }
    LoadedSound loaded;
    loaded.chunk = std::move(chunk);
    loaded.firstChannel = sound.channelsGiven;
    loaded.voices = voices;
    sound.channelsGiven = needed;
    const double seconds = loaded.chunk->alen / static_cast<double>(kBytesPerFrame * kDeviceRate);
    sound.sounds.push_back(std::move(loaded));
    const int handle = static_cast<int>(sound.sounds.size());
    WriteLog("Sound: loaded \"%s\" (%.2f s, %d voices) as sound %d", path, seconds, voices, handle);
    return handle;
}

int DeleteSound(int handle) {
    LoadedSound* found = FindSound(handle);
    if (found == nullptr) return -1;
    // Its channels stay allocated, unused, so that no other sound's channels move.
    for (int voice = 0; voice < found->voices; ++voice) Mix_HaltChannel(found->firstChannel + voice);
    found->chunk.reset();
    return 0;
}

// fromStart is ignored: a decoded sound has no place to resume from, so every play starts at its beginning.
int PlaySound(int handle, PlayMode mode, bool /*fromStart*/) {
    LoadedSound* found = FindSound(handle);
    if (found == nullptr) return -1;
    const int channel = found->firstChannel + found->nextVoice;
    found->nextVoice = (found->nextVoice + 1) % found->voices;
    if (Mix_Playing(channel)) Mix_HaltChannel(channel);
    if (Mix_PlayChannel(channel, found->chunk.get(), mode == PlayLoop ? -1 : 0) < 0) {
        WriteLog("Sound %d could not play: %s", handle, Mix_GetError());
        return -1;
    }
    return 0;
}

int StopSound(int handle) {
    LoadedSound* found = FindSound(handle);
    if (found == nullptr) return -1;
    // Called every frame: only a voice that sounds is halted, and nothing is allocated or logged.
    for (int voice = 0; voice < found->voices; ++voice) {
        if (Mix_Playing(found->firstChannel + voice)) Mix_HaltChannel(found->firstChannel + voice);
    }
    return 0;
}

int CheckSoundPlaying(int handle) {
    LoadedSound* found = FindSound(handle);
    if (found == nullptr) return -1;
    for (int voice = 0; voice < found->voices; ++voice) {
        if (Mix_Playing(found->firstChannel + voice)) return 1;
    }
    return 0;
}
