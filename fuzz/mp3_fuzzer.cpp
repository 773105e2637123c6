// Feeds arbitrary bytes to the sound loader on SDL's dummy audio device, then plays and stops what it made. What
// the core reads as a header's claim, as the Windows loader reads it before decoding, must never be more than
// libmpg123 reckons, whether the Linux loader plays the sound or refuses it: a claim libmpg123 makes no more of
// is one the Windows loader would refuse where the Linux one loads.
#include <mpg123.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/asset_limits.h"
#include "core/asset_loads.h"
#include "linux/tools_seam.h"
#include "sound.h"

namespace {
struct MemorySource {
    const uint8_t* bytes;
    size_t size;
    size_t position;
};

ssize_t ReadFromMemory(void* handle, void* buffer, size_t count) {
    MemorySource* source = static_cast<MemorySource*>(handle);
    const size_t taken = count < source->size - source->position ? count : source->size - source->position;
    memcpy(buffer, source->bytes + source->position, taken);
    source->position += taken;
    return static_cast<ssize_t>(taken);
}

off_t SeekInMemory(void* handle, off_t offset, int whence) {
    MemorySource* source = static_cast<MemorySource*>(handle);
    const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long long>(source->position)
                                                                      : static_cast<long long>(source->size);
    if (base + offset < 0 || base + offset > static_cast<long long>(source->size)) return -1;
    source->position = static_cast<size_t>(base + offset);
    return static_cast<off_t>(source->position);
}

// The length libmpg123 reckons for the stream before decoding it, in seconds, opened as the Linux loader opens
// it (16-bit stereo at any rate); false where it cannot open the stream (the Linux loader then refuses it,
// whatever it claims).
bool ReckonWithLibmpg123(const uint8_t* data, size_t size, double* seconds) {
    mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
    if (decoder == nullptr) abort();
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(decoder, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    MemorySource source{data, size, 0};
    bool opened = false;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_replace_reader_handle(decoder, ReadFromMemory, SeekInMemory, nullptr) == MPG123_OK &&
        mpg123_open_handle(decoder, &source) == MPG123_OK &&
        mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
        *seconds = mpg123_length(decoder) / static_cast<double>(rate);
        opened = true;
    }
    mpg123_close(decoder);
    mpg123_delete(decoder);
    return opened;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (StartSoundDevice() != 0) abort();
    // Released at exit, so that the leak check sees only what the inputs leave behind.
    atexit(EndSoundDevice);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double claimed = ReadMp3ClaimedSeconds(data, size);
    double reckoned = 0;
    if (claimed > 0 && ReckonWithLibmpg123(data, size, &reckoned) && claimed > reckoned) abort();
    int sound = LoadSoundFromMemory(data, size, 3, "fuzz.mp3");
    if (sound < 0) return 0;
    PlaySound(sound, PlayBackground, true);
    StopSound(sound);
    DeleteSound(sound);
    return 0;
}
