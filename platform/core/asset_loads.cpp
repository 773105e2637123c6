// LoadImage and LoadSound on every system: the core's loading with the system's reader and decoders, and its
// WriteLog. Built into each system's library, beside the functions it calls.
#include "core/asset_loads.h"

#include "image.h"
#include "log.h"
#include "sound.h"

static SoundDecoder GetSoundDecoder() {
    return {DecodeMp3Sound, ConvertSoundToMixer, DescribeMissingSoundDecoder()};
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
