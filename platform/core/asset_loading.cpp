// The loaders' steps around the systems' readers and decoders, and their log lines.
// Depends on nothing but the C++ library.
#include "core/asset_loading.h"

#include <new>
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

int LoadSoundFile(const char* shiftJisPath, int voices, ReadAssetFunction read, const SoundDecoder& decoder,
                  WriteLogFunction writeLog) {
    if (shiftJisPath == nullptr) {
        writeLog("Sound: could not load \"%s\": %s", "(no path)", "no path was given");
        return -1;
    }
    const AssetFile file = read(shiftJisPath, kMaxAssetFileBytes);
    if (!file.error.empty()) {
        writeLog("Sound: could not load \"%s\": %s", file.path.empty() ? "(a path that cannot be shown)" : file.path.c_str(),
                 file.error.c_str());
        return -1;
    }
    return LoadSoundBytes(file.bytes.data(), file.bytes.size(), voices, file.path.c_str(), decoder, writeLog);
}

// The decode, the conversion to the mixer's format and the handing over to the mixer: a handle, or -1 with the
// reason in reason.
static int DecodeAndStore(const unsigned char* bytes, size_t size, int voices, int rate, const char* path,
                          const SoundDecoder& decoder, std::string* reason, WriteLogFunction writeLog) {
    DecodedSound sound = decoder.decode(bytes, size);
    if (sound.error.empty()) decoder.convert(&sound, rate);
    if (!sound.error.empty()) {
        *reason = std::move(sound.error);
        return -1;
    }
    const double seconds = static_cast<double>(sound.samples.size() / 2) / rate;
    const int handle = StoreSound(std::move(sound.samples), voices);
    if (handle < 0) {
        *reason = "it holds no sound";
        return -1;
    }
    writeLog("Sound: loaded \"%s\" (%.2f s, %d voices) as sound %d", path, seconds, voices, handle);
    return handle;
}

int LoadSoundBytes(const unsigned char* bytes, size_t size, int voices, const char* path, const SoundDecoder& decoder,
                   WriteLogFunction writeLog) {
    const int rate = GetMixerRate();
    std::string reason;
    if (rate == 0) {
        reason = "there is no sound device";
    } else if (decoder.missing) {
        reason = decoder.missing;
    } else if (voices < 1 || voices > kMaxVoices) {
        reason = "it was asked for " + std::to_string(voices) + " voices";
    } else if (size == 0 || size > kMaxAssetFileBytes) {
        reason = size == 0 ? "the file is empty" : "the file is too large";
    } else if (!LooksLikeMp3(bytes, size)) {
        // Only MP3 reaches the decoder: no other decoder ever sees a user's file.
        reason = "it is not MP3";
    } else {
        // Everything the decoder makes is sized by the file: out of memory refuses the sound, as any other fault
        // of it does.
        try {
            const int handle = DecodeAndStore(bytes, size, voices, rate, path, decoder, &reason, writeLog);
            if (handle > 0) return handle;
        } catch (const std::bad_alloc&) {
            reason = "there is not memory enough to decode it";
        }
    }
    writeLog("Sound: could not load \"%s\": %s", path, reason.c_str());
    return -1;
}
