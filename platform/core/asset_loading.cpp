// The loaders' steps around the systems' readers and decoders, and their log lines.
// Depends on nothing but the C++ library.
#include "core/asset_loading.h"

#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "core/asset_limits.h"
#include "core/mixer.h"
#include "core/pictures.h"

bool MakeRoomForAssetFile(AssetFile* file, unsigned long long size, size_t maxBytes) {
    if (size == 0) {
        file->error = "the file is empty";
        return false;
    }
    if (size > maxBytes) {
        file->error = "the file is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    try {
        file->bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        file->error = "there is not memory enough to read its " + std::to_string(size) + " bytes";
        return false;
    }
    return true;
}

void FinishAssetFile(AssetFile* file, size_t done) {
    file->bytes.resize(done);
    if (done == 0) file->error = "the file is empty";
}

// Warnings (a truncated file, corrupt data) do not refuse a picture: a decoder fills what it could not decode,
// and a player would rather see the picture with a grey tail than nothing. The log says so.
int LoadPictureFile(const char* shiftJisPath, ReadAssetFunction read, DecodePictureFunction decode,
                    WriteLogFunction writeLog) {
    if (shiftJisPath == nullptr) {
        writeLog("Image: could not load a picture: no path was given");
        return -1;
    }
    const AssetFile file = read(shiftJisPath, kMaxAssetFileBytes);
    if (!file.error.empty()) {
        writeLog("Image: could not load \"%s\": %s", file.path.c_str(), file.error.c_str());
        return -1;
    }
    return LoadPictureBytes(file.bytes.data(), file.bytes.size(), file.path.c_str(), decode, writeLog);
}

bool EndCutShortPicture(const JpegOutline& outline, const unsigned char** bytes, size_t* size,
                        std::vector<unsigned char>* ended, DecodedPicture* picture, char* reason, size_t reasonSize) {
    const JpegEnd end = EndJpegCutShort(outline, bytes, size, ended, reason, reasonSize);
    if (end == JpegEnd::Ended) picture->partial = picture->ended = true;
    return end != JpegEnd::NoMemory;
}

int LoadPictureBytes(const unsigned char* bytes, size_t size, const char* path, DecodePictureFunction decode,
                     WriteLogFunction writeLog) {
    if (size == 0) {
        writeLog("Image: could not load \"%s\": the file is empty", path);
        return -1;
    }
    DecodedPicture picture;
    char reason[256];
    const bool decoded = decode(bytes, size, path, &picture, reason, sizeof reason);
    if (picture.ended) writeLog("Image: warning for \"%s\": Premature end of JPEG file", path);
    if (!decoded) {
        writeLog("Image: could not load \"%s\": %s", path, reason);
        return -1;
    }
    const int handle = StorePicture(picture.width, picture.height, std::move(picture.pixels));
    writeLog("Image: loaded \"%s\" (%d x %d) as picture %d%s", path, picture.width, picture.height, handle,
             picture.partial ? ", shown as far as it decoded" : "");
    return handle;
}

std::string DescribeSoundTooLong(double seconds) {
    return "it lasts " + std::to_string(static_cast<long>(seconds)) + " s, more than the " +
           std::to_string(static_cast<long>(kMaxSoundSeconds)) + " s a sound may last";
}

bool CheckMp3ClaimedSeconds(const unsigned char* bytes, size_t size, DecodedSound* sound) {
    const double claimed = ReadMp3ClaimedSeconds(bytes, size);
    if (claimed <= kMaxSoundSeconds) return true;
    sound->error = DescribeSoundTooLong(claimed);
    return false;
}

// Threads decoding sounds, joined however the process ends: should it end through exit() while one still
// decodes, the static destructors wait for it instead of aborting on a joinable thread.
struct SoundThreads {
    std::vector<std::thread> threads;  // the game's thread alone starts and joins them
    void Join() {
        for (std::thread& thread : threads) {
            if (thread.joinable()) thread.join();
        }
        threads.clear();
    }
    ~SoundThreads() { Join(); }
};

static struct {
    SoundThreads decoding;
} soundLoads;

// Why the bytes cannot be a sound before anything is decoded, or empty when they may be.
static std::string RefuseSoundBytes(const unsigned char* bytes, size_t size, int voices, int rate,
                                    const SoundDecoder& decoder) {
    if (rate == 0) return "there is no sound device";
    if (decoder.missing) return decoder.missing;
    if (voices < 1 || voices > kMaxVoices) return "it was asked for " + std::to_string(voices) + " voices";
    if (size == 0 || size > kMaxAssetFileBytes) return size == 0 ? "the file is empty" : "the file is too large";
    // Only MP3 reaches the decoder: no other decoder ever sees a user's file.
    if (!LooksLikeMp3(bytes, size)) return "it is not MP3";
    return std::string();
}

// The decode and the conversion to the mixer's format: the samples, or none with the reason in reason.
// Everything the decoder makes is sized by the file: out of memory refuses the sound, as any other fault of it
// does.
static std::vector<int16_t> DecodeSamples(const unsigned char* bytes, size_t size, int rate,
                                          const SoundDecoder& decoder, std::string* reason) {
    try {
        DecodedSound sound = decoder.decode(bytes, size);
        if (sound.error.empty()) decoder.convert(&sound, rate);
        if (sound.error.empty() && sound.samples.size() < 2) sound.error = "it holds no sound";
        if (sound.error.empty()) return std::move(sound.samples);
        *reason = std::move(sound.error);
    } catch (const std::bad_alloc&) {
        *reason = "there is not memory enough to decode it";
    }
    return std::vector<int16_t>();
}

static void LogSoundLoaded(const char* path, size_t samples, int voices, int rate, int handle,
                           WriteLogFunction writeLog) {
    writeLog("Sound: loaded \"%s\" (%.2f s, %d voices) as sound %d", path, static_cast<double>(samples / 2) / rate,
             voices, handle);
}

// A reserved sound's samples decoded and handed to the mixer, and the log line; a failure drops the sound.
static void DecodeReservedSound(const AssetFile& file, int voices, int rate, int handle, const SoundDecoder& decoder,
                                WriteLogFunction writeLog) {
    std::string reason;
    std::vector<int16_t> samples = DecodeSamples(file.bytes.data(), file.bytes.size(), rate, decoder, &reason);
    const size_t count = samples.size();
    if (count == 0) {
        DropSound(handle);
        writeLog("Sound: could not load \"%s\": %s", file.path.c_str(), reason.c_str());
    } else if (FillSound(handle, std::move(samples))) {
        LogSoundLoaded(file.path.c_str(), count, voices, rate, handle, writeLog);
    }
    // Else deleted, or the mixer ended, while it was decoded: nothing is left to tell.
}

int LoadSoundFile(const char* shiftJisPath, int voices, ReadAssetFunction read, const SoundDecoder& decoder,
                  WriteLogFunction writeLog) {
    if (shiftJisPath == nullptr) {
        writeLog("Sound: could not load \"%s\": %s", "(no path)", "no path was given");
        return -1;
    }
    std::shared_ptr<AssetFile> file = std::make_shared<AssetFile>(read(shiftJisPath, kMaxAssetFileBytes));
    if (!file->error.empty()) {
        writeLog("Sound: could not load \"%s\": %s",
                 file->path.empty() ? "(a path that cannot be shown)" : file->path.c_str(), file->error.c_str());
        return -1;
    }
    const int rate = GetMixerRate();
    std::string reason = RefuseSoundBytes(file->bytes.data(), file->bytes.size(), voices, rate, decoder);
    if (!reason.empty() || decoder.check == nullptr)
        return LoadSoundBytes(file->bytes.data(), file->bytes.size(), voices, file->path.c_str(), decoder, writeLog);
    // The file's first frames at once, so that what cannot be decoded at all is refused here.
    if (!decoder.check(file->bytes.data(), file->bytes.size(), &reason)) {
        writeLog("Sound: could not load \"%s\": %s", file->path.c_str(), reason.c_str());
        return -1;
    }
    int handle = -1;
    try {
        handle = ReserveSound(voices);
    } catch (const std::bad_alloc&) {
        writeLog("Sound: could not load \"%s\": %s", file->path.c_str(), "there is not memory enough to decode it");
        return -1;
    }
    if (handle < 0) {
        writeLog("Sound: could not load \"%s\": %s", file->path.c_str(), "there is no sound device");
        return -1;
    }
    try {
        soundLoads.decoding.threads.emplace_back(
            [file, voices, rate, handle, decoder, writeLog] {
                DecodeReservedSound(*file, voices, rate, handle, decoder, writeLog);
            });
    } catch (const std::exception&) {
        // No thread to be had (a process limit reached, or no memory for it): decoded here and now instead.
        DecodeReservedSound(*file, voices, rate, handle, decoder, writeLog);
    }
    return handle;
}

int LoadSoundBytes(const unsigned char* bytes, size_t size, int voices, const char* path, const SoundDecoder& decoder,
                   WriteLogFunction writeLog) {
    const int rate = GetMixerRate();
    std::string reason = RefuseSoundBytes(bytes, size, voices, rate, decoder);
    if (reason.empty()) {
        std::vector<int16_t> samples = DecodeSamples(bytes, size, rate, decoder, &reason);
        const size_t count = samples.size();
        int handle = -1;
        try {
            if (count > 0) handle = StoreSound(std::move(samples), voices);
        } catch (const std::bad_alloc&) {
            reason = "there is not memory enough to decode it";
        }
        if (count > 0 && reason.empty()) {
            if (handle > 0) {
                LogSoundLoaded(path, count, voices, rate, handle, writeLog);
                return handle;
            }
            reason = "it holds no sound";
        }
    }
    writeLog("Sound: could not load \"%s\": %s", path, reason.c_str());
    return -1;
}

void WaitForSoundLoads() {
    soundLoads.decoding.Join();
}
