// The picture and sound loaders' steps that are the same on every system: the file read whole through the
// system's reader, the core's limits checked, the bytes handed to the system's decoder, what it made stored in
// the core's tables, and one log line either way. Portable C++ only: each system hands in its reader, its
// decoder and its WriteLog.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/log_line.h"

// A file as the system's reader read it.
struct AssetFile {
    std::string path;                  // the path as opened, UTF-8 with '/' (for the log)
    std::vector<unsigned char> bytes;  // the whole file
    std::string error;                 // why it could not be read; empty on success
};
// A system's reader: the file at the game's Shift-JIS path ('\' separates folders), only a regular file on
// disk (anything else refused without blocking), up to maxBytes.
using ReadAssetFunction = AssetFile (*)(const char* shiftJisPath, size_t maxBytes);
// A system's reader calls this once it knows the file's size: room made in file->bytes for it, or false with
// file->error set for an empty file, one larger than maxBytes, or one there is not memory enough for.
bool MakeRoomForAssetFile(AssetFile* file, unsigned long long size, size_t maxBytes);
// A system's reader calls this after its last read: the bytes cut to the `done` it read (a file that shrank
// while it was read is what it is now), an empty one refused.
void FinishAssetFile(AssetFile* file, size_t done);

// A picture as a system's decoder made it: RGB565, rows packed without padding.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
    bool partial = false;  // the file was damaged past some point: shown as far as it decoded
    bool ended = false;    // the file was cut short and given its end marker: logged in libjpeg's words
};
struct JpegOutline;
// A JPEG decoder that gives up on a stream cut short calls this before decoding, with the stream's outline:
// EndJpegCutShort, and where it added the end marker, the picture marked partial and ended (the warning logged
// by the core's loading as libjpeg words it on Linux). False, with the reason in reason, where there was no
// memory for the copy.
bool EndCutShortPicture(const JpegOutline& outline, const unsigned char** bytes, size_t* size,
                        std::vector<unsigned char>* ended, DecodedPicture* picture, char* reason, size_t reasonSize);
// A system's JPEG decoder: the bytes (never empty) of the file at `path` (UTF-8, for its own log lines) into
// picture, the declared size checked by CheckDeclaredPictureSize before anything is decoded; false with the
// reason in reason.
using DecodePictureFunction = bool (*)(const unsigned char* bytes, size_t size, const char* path,
                                       DecodedPicture* picture, char* reason, size_t reasonSize);

// A sound as a system's decoder made it: interleaved 16-bit samples at the file's own rate, or why there are
// none.
struct DecodedSound {
    std::vector<int16_t> samples;
    int rate = 0;
    int channels = 0;
    std::string error;  // empty on success
};
// A sound decoder's reason for refusing a sound that lasts `seconds`, more than kMaxSoundSeconds, whether its
// header claims so or its decoded samples grow so long.
std::string DescribeSoundTooLong(double seconds);
// A sound decoder that is not told what an MP3's Xing or Info header claims calls this before decoding: false,
// with sound's error set, for a claim beyond kMaxSoundSeconds (ReadMp3ClaimedSeconds).
bool CheckMp3ClaimedSeconds(const unsigned char* bytes, size_t size, DecodedSound* sound);
// What a system hands the core's sound loading. Either function may throw std::bad_alloc, which refuses the
// sound.
struct SoundDecoder {
    // The whole MP3 in bytes (which LooksLikeMp3), refused once it has decoded more than kMaxSoundSeconds.
    DecodedSound (*decode)(const unsigned char* bytes, size_t size);
    // The decoded sound made two channels at the mixer's `rate` Hz (a mono file's one channel on both sides),
    // or its error set.
    void (*convert)(DecodedSound* sound, int rate);
    // Why the system has no decoder now, or null while it has one.
    const char* missing;
    // The MP3's first frames read, as far as the decoder needs to know its format and claimed length: false with
    // the reason in reason for bytes it could not decode. Given, a sound read from a file is checked with it at
    // once and decoded on a thread of its own; null, sounds are decoded at once.
    bool (*check)(const unsigned char* bytes, size_t size, std::string* reason);
};

// LoadImage calls this with the game's Shift-JIS path: the file read, then as LoadPictureBytes.
int LoadPictureFile(const char* shiftJisPath, ReadAssetFunction read, DecodePictureFunction decode,
                    WriteLogFunction writeLog);
// LoadPictureFile calls this with the file's bytes and its UTF-8 path (for the log), and the fuzzers directly:
// the decoded picture's handle in the core's table, or -1; "Image: loaded ..." or "Image: could not load ..."
// logged either way.
int LoadPictureBytes(const unsigned char* bytes, size_t size, const char* path, DecodePictureFunction decode,
                     WriteLogFunction writeLog);

// LoadSound calls this with the game's Shift-JIS path: the file read, then as LoadSoundBytes; but where the
// decoder has its check and the file passes it and LoadSoundBytes' checks, a handle reserved in the mixer is
// returned at once and the rest is decoded, converted and handed to the mixer on a thread of the core's, which
// logs "Sound: loaded ..." or "Sound: could not load ..." when done. Voices played before then sound once the
// samples come, from their first; a sound that fails there is as a deleted one.
int LoadSoundFile(const char* shiftJisPath, int voices, ReadAssetFunction read, const SoundDecoder& decoder,
                  WriteLogFunction writeLog);
// LoadSoundFile calls this with the file's bytes and its UTF-8 path (for the log), and the fuzzers directly:
// a handle > 0 owning `voices` voices in the core's mixer, or -1 (also while the mixer has no device or the
// system no decoder); "Sound: loaded ..." or "Sound: could not load ..." logged either way. Only bytes that
// look like MP3 reach the decoder.
int LoadSoundBytes(const unsigned char* bytes, size_t size, int voices, const char* path, const SoundDecoder& decoder,
                   WriteLogFunction writeLog);
// EndPlatform calls this before the sound device ends, and tests: returns once every sound decoding on a thread
// is done and logged.
void WaitForSoundLoads();
