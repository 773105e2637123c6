// Sounds from MP3 files: decoded in full by libmpg123 to 16-bit stereo PCM and brought to the mixer's rate by
// SDL's converter where the file's rate differs, for the core's loading, which reads the file, hands the
// samples to the mixer and logs.
// Depends on libmpg123 and SDL2's audio conversion (no device).
#include "core/asset_loads.h"

#include <SDL.h>
#include <mpg123.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/asset_limits.h"

namespace {
// The bytes libmpg123 reads from, with the position it has reached.
struct MemorySource {
    const unsigned char* bytes;
    size_t size;
    size_t position;
};

struct DecoderDeleter {
    void operator()(mpg123_handle* decoder) const {
        mpg123_close(decoder);
        mpg123_delete(decoder);
    }
};
using DecoderPointer = std::unique_ptr<mpg123_handle, DecoderDeleter>;
}  // namespace

static ssize_t ReadFromMemory(void* handle, void* buffer, size_t count) {
    MemorySource* source = static_cast<MemorySource*>(handle);
    const size_t left = source->size - source->position;
    const size_t taken = count < left ? count : left;
    memcpy(buffer, source->bytes + source->position, taken);
    source->position += taken;
    return static_cast<ssize_t>(taken);
}

static off_t SeekInMemory(void* handle, off_t offset, int whence) {
    MemorySource* source = static_cast<MemorySource*>(handle);
    const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long long>(source->position)
                                                                      : static_cast<long long>(source->size);
    const long long target = base + offset;
    if (target < 0 || target > static_cast<long long>(source->size)) return -1;
    source->position = static_cast<size_t>(target);
    return static_cast<off_t>(target);
}

static std::string DescribeError(mpg123_handle* decoder) {
    return std::string("it is not a sound that can be decoded (") + mpg123_strerror(decoder) + ")";
}

// A decoder on the bytes in source, opened as far as its format: decoded's rate and channels set, the length
// its headers claim checked; null with decoded's error set for bytes it cannot decode or a claim too long.
static DecoderPointer OpenMp3(MemorySource* source, DecodedSound* decoded, off_t* claimed) {
    int status = MPG123_OK;
    DecoderPointer decoder(mpg123_new(nullptr, &status));
    if (!decoder) {
        decoded->error = std::string("the MP3 decoder could not start (") + mpg123_plain_strerror(status) + ")";
        return nullptr;
    }
    mpg123_param(decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(decoder.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(decoder.get(), rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(decoder.get(), ReadFromMemory, SeekInMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder.get(), source) != MPG123_OK) {
        decoded->error = DescribeError(decoder.get());
        return nullptr;
    }
    long fileRate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder.get(), &fileRate, &channels, &encoding) != MPG123_OK || fileRate <= 0) {
        decoded->error = DescribeError(decoder.get());
        return nullptr;
    }
    decoded->rate = static_cast<int>(fileRate);
    decoded->channels = 2;
    *claimed = mpg123_length(decoder.get());
    if (*claimed > 0 && *claimed / static_cast<double>(decoded->rate) > kMaxSoundSeconds) {
        decoded->error = DescribeSoundTooLong(*claimed / static_cast<double>(decoded->rate));
        return nullptr;
    }
    return decoder;
}

// The core's loading calls this before it decodes a file's sound on a thread: the MP3 opened as far as its
// format and claimed length, so that bytes that are no MP3 it can decode are refused at once.
static bool CheckMp3Sound(const unsigned char* bytes, size_t size, std::string* reason) {
    MemorySource source{bytes, size, 0};
    DecodedSound decoded;
    off_t claimed = 0;
    if (OpenMp3(&source, &decoded, &claimed)) return true;
    *reason = std::move(decoded.error);
    return false;
}

SoundCheckFunction GetMp3SoundCheck() {
    return CheckMp3Sound;
}

// The core's loading calls this, on the game's thread or a thread of its own: the whole MP3 in bytes decoded to
// 16-bit stereo (a mono file's one channel on both sides) at its own rate. The length its headers claim is
// checked before anything is decoded, and the decoded length as it grows.
DecodedSound DecodeMp3Sound(const unsigned char* bytes, size_t size) {
    DecodedSound decoded;
    MemorySource source{bytes, size, 0};
    off_t claimed = 0;
    DecoderPointer decoder = OpenMp3(&source, &decoded, &claimed);
    if (!decoder) return decoded;
    int status = MPG123_OK;
    int channels = 0, encoding = 0;
    const size_t maxSamples = static_cast<size_t>(kMaxSoundSeconds * decoded.rate) * 2;
    decoded.samples.reserve(claimed > 0 ? static_cast<size_t>(claimed) * 2 : 0);
    unsigned char chunk[32768];
    for (;;) {
        size_t done = 0;
        status = mpg123_read(decoder.get(), chunk, sizeof chunk, &done);
        const size_t count = done / sizeof(int16_t);
        if (decoded.samples.size() + count > maxSamples) {
            decoded.samples.clear();
            decoded.error = DescribeSoundTooLong(kMaxSoundSeconds + 1);
            return decoded;
        }
        const int16_t* samples = reinterpret_cast<const int16_t*>(chunk);
        decoded.samples.insert(decoded.samples.end(), samples, samples + count);
        if (status == MPG123_DONE) break;
        if (status == MPG123_NEW_FORMAT) {
            long rate = 0;
            mpg123_getformat(decoder.get(), &rate, &channels, &encoding);
            if (rate != decoded.rate) {
                decoded.samples.clear();
                decoded.error = "its sample rate changes midway";
                return decoded;
            }
            continue;
        }
        if (status != MPG123_OK) {
            // Bytes that are no frames end the sound where they begin, as a player would play it.
            if (decoded.samples.empty()) decoded.error = DescribeError(decoder.get());
            break;
        }
    }
    if (decoded.samples.empty() && decoded.error.empty()) decoded.error = "it holds no sound";
    return decoded;
}

// The core's loading calls this: the samples at the mixer's rate, as they are where the rates agree, else
// converted whole by SDL's converter.
void ConvertSoundToMixer(DecodedSound* sound, int to) {
    if (sound->rate == to) return;
    SDL_AudioCVT converter;
    if (SDL_BuildAudioCVT(&converter, AUDIO_S16SYS, 2, sound->rate, AUDIO_S16SYS, 2, to) < 0) {
        sound->error = std::string("its rate could not be converted (") + SDL_GetError() + ")";
        return;
    }
    const size_t bytes = sound->samples.size() * sizeof(int16_t);
    if (bytes * static_cast<size_t>(converter.len_mult) > static_cast<size_t>(INT32_MAX)) {
        sound->error = "it is too long to convert";
        return;
    }
    // The converter works in place, in a buffer len_mult times the input.
    std::vector<int16_t> converted(sound->samples.size() * static_cast<size_t>(converter.len_mult));
    memcpy(converted.data(), sound->samples.data(), bytes);
    converter.buf = reinterpret_cast<Uint8*>(converted.data());
    converter.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&converter) != 0) {
        sound->error = std::string("its rate could not be converted (") + SDL_GetError() + ")";
        return;
    }
    converted.resize(static_cast<size_t>(converter.len_cvt) / sizeof(int16_t));
    converted.shrink_to_fit();
    sound->samples = std::move(converted);
    sound->rate = to;
}

// libmpg123 is linked in: there is always a decoder.
const char* DescribeMissingSoundDecoder() {
    return nullptr;
}
