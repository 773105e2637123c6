// Sounds from MP3 files through the browser's own decoder: decodeAudioData on an OfflineAudioContext at the
// mixer's rate, which decodes the whole file and brings it to that rate, made 16-bit stereo here for the
// core's loading, which reads the file, hands the samples to the mixer and logs. The browser decodes a file
// whole and cannot be stopped at ten minutes: the length the header claims (the core's ReadMp3ClaimedSeconds)
// and the length its frames add up to are both counted before it starts, and what it made is counted again.
// Depends on Web Audio's decodeAudioData and ASYNCIFY.
#include "core/asset_loads.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/asset_limits.h"
#include "core/mixer.h"

// Decodes the bytes at `rate` and keeps the result for CopyDecodedSamples: its length in frames, or -1 with
// the reason kept.
EM_ASYNC_JS(double, DecodeSoundInBrowser, (const unsigned char* bytes, double size, int rate), {
    const state = Module.webDecodedSound = {buffer: null, error: ""};
    try {
        const context = new OfflineAudioContext({numberOfChannels: 2, length: 1, sampleRate: rate});
        state.buffer = await context.decodeAudioData(HEAPU8.slice(bytes, bytes + size).buffer);
    } catch (error) {
        state.error = "it is not a sound that can be decoded (" + (error.message || error.name) + ")";
        return -1;
    }
    return state.buffer.length;
});
// The decoded sound as 16-bit stereo (one channel on both sides), rounded and clipped.
EM_JS(void, CopyDecodedSamples, (int16_t* to, double frames), {
    const buffer = Module.webDecodedSound.buffer;
    const left = buffer.getChannelData(0);
    const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
    const out = HEAP16.subarray(to >> 1, (to >> 1) + frames * 2);
    for (let i = 0; i < frames; ++i) {
        out[2 * i] = Math.max(-32768, Math.min(32767, Math.round(left[i] * 32768)));
        out[2 * i + 1] = Math.max(-32768, Math.min(32767, Math.round(right[i] * 32768)));
    }
    Module.webDecodedSound = null;
});
EM_JS(char*, ReadSoundError, (), {
    const text = Module.webDecodedSound ? Module.webDecodedSound.error : "";
    Module.webDecodedSound = null;
    const length = lengthBytesUTF8(text) + 1;
    const copy = _malloc(length);
    stringToUTF8(text, copy, length);
    return copy;
});

namespace {
// An MPEG audio frame header's sample rate, samples and length in bytes; false where the four bytes are none.
bool ReadFrameHeader(const unsigned char* frame, int* rate, int* samples, size_t* length) {
    if (frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) return false;
    const int version = (frame[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (frame[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrateIndex = frame[2] >> 4;
    const int rateIndex = (frame[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    const int kRates[3] = {44100, 48000, 32000};
    *rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const bool mpeg1 = version == 3;
    *samples = layer == 3 ? 384 : (layer == 1 && !mpeg1) ? 576 : 1152;
    if (bitrateIndex == 0) {  // free format: no length to go by
        *length = 0;
        return true;
    }
    static const int kKilobits[2][3][15] = {
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // MPEG-2 and 2.5, layer I
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layer II
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},      // layer III
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1, layer I
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};    // layer III
    const int kilobits = kKilobits[mpeg1 ? 1 : 0][3 - layer][bitrateIndex];
    const int padding = (frame[2] >> 1) & 1;
    if (layer == 3) {
        *length = static_cast<size_t>((12000 * kilobits / *rate + padding) * 4);
    } else {
        *length = static_cast<size_t>((layer == 1 && !mpeg1 ? 72000 : 144000) * kilobits / *rate + padding);
    }
    return true;
}
}  // namespace

// The seconds of sound the MPEG audio frames in bytes hold, walked as a decoder walks them (past an ID3v2 tag,
// from frame to frame, searching on past bytes that are no frame), counted up to just past `limit`.
static double CountMp3Seconds(const unsigned char* bytes, size_t size, double limit) {
    size_t at = 0;
    if (size >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        at = 10 + (static_cast<size_t>(bytes[6] & 0x7F) << 21 | static_cast<size_t>(bytes[7] & 0x7F) << 14 |
                   static_cast<size_t>(bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F));
        if (bytes[5] & 0x10) at += 10;
    }
    double seconds = 0;
    while (at + 4 <= size && seconds <= limit) {
        int rate, samples;
        size_t length;
        if (!ReadFrameHeader(bytes + at, &rate, &samples, &length)) {
            ++at;
            continue;
        }
        seconds += static_cast<double>(samples) / rate;
        at += length > 4 ? length : 4;
    }
    return seconds;
}

// The core's loading calls this: the whole MP3 in bytes decoded at the mixer's rate, two channels.
DecodedSound DecodeMp3Sound(const unsigned char* bytes, size_t size) {
    DecodedSound decoded;
    if (!CheckMp3ClaimedSeconds(bytes, size, &decoded)) return decoded;
    if (CountMp3Seconds(bytes, size, kMaxSoundSeconds) > kMaxSoundSeconds) {
        decoded.error = DescribeSoundTooLong(kMaxSoundSeconds + 1);
        return decoded;
    }
    const int rate = GetMixerRate();
    const double frames = DecodeSoundInBrowser(bytes, static_cast<double>(size), rate);
    if (frames < 0) {
        char* error = ReadSoundError();
        decoded.error = error;
        free(error);
        return decoded;
    }
    if (frames > kMaxSoundSeconds * rate) {
        free(ReadSoundError());
        decoded.error = DescribeSoundTooLong(kMaxSoundSeconds + 1);
        return decoded;
    }
    if (frames == 0) {
        free(ReadSoundError());
        decoded.error = "it holds no sound";
        return decoded;
    }
    decoded.samples.resize(static_cast<size_t>(frames) * 2);  // std::bad_alloc refuses the sound
    CopyDecodedSamples(decoded.samples.data(), frames);
    decoded.rate = rate;
    decoded.channels = 2;
    return decoded;
}

// The core's loading calls this: the browser decoded at the mixer's rate, two channels, already.
void ConvertSoundToMixer(DecodedSound* sound, int to) {
    if (sound->rate != to) sound->error = "it was decoded at another rate than the mixer's";
}

// The browser always has its decoder.
const char* DescribeMissingSoundDecoder() {
    return nullptr;
}

// Sounds are decoded at once, in LoadSound.
SoundCheckFunction GetMp3SoundCheck() {
    return nullptr;
}
