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

// A picture as a system's decoder made it: RGB565, rows packed without padding.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
    bool partial = false;  // the file was damaged past some point: shown as far as it decoded
};
// A system's JPEG decoder: the bytes (never empty) of the file at `path` (UTF-8, for its own log lines) into
// picture, the declared size checked by CheckDeclaredPictureSize before anything is decoded; false with the
// reason in reason.
using DecodePictureFunction = bool (*)(const unsigned char* bytes, size_t size, const char* path,
                                       DecodedPicture* picture, char* reason, size_t reasonSize);

// A system's MP3 decoder: the whole sound in bytes (which LooksLikeMp3) as 16-bit stereo samples at `rate` Hz
// (a mono file's one channel on both sides), refused once it has decoded more than kMaxSoundSeconds; false with
// the reason in reason. May throw std::bad_alloc, which refuses the sound.
using DecodeSoundFunction = bool (*)(const unsigned char* bytes, size_t size, int rate, std::vector<int16_t>* samples,
                                     std::string* reason);

// LoadImage calls this with the game's Shift-JIS path: the file read, then as LoadPictureBytes.
int LoadPictureFile(const char* shiftJisPath, ReadAssetFunction read, DecodePictureFunction decode,
                    WriteLogFunction writeLog);
// LoadPictureFile calls this with the file's bytes and its UTF-8 path (for the log), and the fuzzers directly:
// the decoded picture's handle in the core's table, or -1; "Image: loaded ..." or "Image: could not load ..."
// logged either way.
int LoadPictureBytes(const unsigned char* bytes, size_t size, const char* path, DecodePictureFunction decode,
                     WriteLogFunction writeLog);

// LoadSound calls this with the game's Shift-JIS path: the file read, then as LoadSoundBytes.
int LoadSoundFile(const char* shiftJisPath, int voices, ReadAssetFunction read, DecodeSoundFunction decode,
                  const char* noDecoder, WriteLogFunction writeLog);
// LoadSoundFile calls this with the file's bytes and its UTF-8 path (for the log), and the fuzzers directly:
// a handle > 0 owning `voices` voices in the core's mixer, or -1 (also while the mixer has no device, and
// while noDecoder, the system's reason for having no decoder now, is not null); "Sound: loaded ..." or "Sound:
// could not load ..." logged either way. Only bytes that look like MP3 reach the decoder.
int LoadSoundBytes(const unsigned char* bytes, size_t size, int voices, const char* path, DecodeSoundFunction decode,
                   const char* noDecoder, WriteLogFunction writeLog);
