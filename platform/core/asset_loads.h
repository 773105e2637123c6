// LoadImage and LoadSound (image.h, sound.h), the same on every system, and what each system defines for them:
// its reader and its decoders, which they hand to the core's loading (asset_loading.h). The core defines the
// loads; each system's part defines the six functions at the end.
#pragma once
#include <cstddef>

#include "core/asset_loading.h"

// The fuzzers and tests call this with a file's bytes and its UTF-8 path (used only in the log): LoadImage's
// steps after reading the file, through the same decoder. A handle or -1.
int LoadImageFromMemory(const unsigned char* bytes, size_t size, const char* path);
// The fuzzers and tests call this with a file's bytes and its UTF-8 path (used only in the log): LoadSound's
// steps after reading the file, through the same decoder. A handle or -1.
int LoadSoundFromMemory(const unsigned char* bytes, size_t size, int voices, const char* path);

// A system's reader may call this first: file->path set to the Shift-JIS path in UTF-8 (encoding.h's
// ConvertShiftJisPath), which it then opens; false, with file->error set, for a path that is empty or longer
// than 4095 bytes in UTF-8.
bool NameAssetFile(AssetFile* file, const char* shiftJisPath);

// What each system defines. Its reader: the file at the game's Shift-JIS path, as ReadAssetFunction says.
AssetFile ReadAssetFile(const char* shiftJisPath, size_t maxBytes);
// Its JPEG decoder, as DecodePictureFunction says.
bool DecodeJpegPicture(const unsigned char* bytes, size_t size, const char* path, DecodedPicture* picture,
                       char* reason, size_t reasonSize);
// Its MP3 decoder, as SoundDecoder's decode says.
DecodedSound DecodeMp3Sound(const unsigned char* bytes, size_t size);
// Its conversion to two channels at the mixer's rate, as SoundDecoder's convert says.
void ConvertSoundToMixer(DecodedSound* sound, int rate);
// Why it has no MP3 decoder now, or null while it has one (asked at every LoadSound).
const char* DescribeMissingSoundDecoder();
// Its check of an MP3's first frames, as SoundDecoder's check says (then its sounds are decoded on a thread of
// their own), or null where its sounds are decoded at once.
using SoundCheckFunction = bool (*)(const unsigned char* bytes, size_t size, std::string* reason);
SoundCheckFunction GetMp3SoundCheck();
