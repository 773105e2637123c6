// LoadImage and LoadSound on every system: the core's loading with the system's reader and decoders, and its
// WriteLog; and the readers' first step, the path in UTF-8. Built into each system's library, beside the
// functions it calls.
#include "core/asset_loads.h"

#include "encoding.h"
#include "image.h"
#include "log.h"
#include "sound.h"

// On the stack: the reader may be called where the heap has little left.
bool NameAssetFile(AssetFile* file, const char* shiftJisPath) {
    char path[4096];
    if (ConvertShiftJisPath(shiftJisPath, path, sizeof path) <= 0) {
        file->error = "the path is empty or too long";
        return false;
    }
    file->path = path;
    return true;
}

static SoundDecoder GetSoundDecoder() {
    return {DecodeMp3Sound, ConvertSoundToMixer, DescribeMissingSoundDecoder(), GetMp3SoundCheck()};
}

int LoadImage(const char* path) {
    return LoadPictureFile(path, ReadAssetFile, DecodeJpegPicture, WriteLog);
}

int LoadImageFromMemory(const unsigned char* bytes, size_t size, const char* path) {
    return LoadPictureBytes(bytes, size, path, DecodeJpegPicture, WriteLog);
}

// bufferSize is ignored: the whole file is decoded, so there is nothing to stream.
int LoadSound(const char* path, int voices, int /*bufferSize*/) {
    return LoadSoundFile(path, voices, ReadAssetFile, GetSoundDecoder(), WriteLog);
}

int LoadSoundFromMemory(const unsigned char* bytes, size_t size, int voices, const char* path) {
    return LoadSoundBytes(bytes, size, voices, path, GetSoundDecoder(), WriteLog);
}
