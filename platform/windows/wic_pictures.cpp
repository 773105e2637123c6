// Pictures from JPEG files through the Windows Imaging Component: a decoder on a stream over the file's bytes
// in memory, the frame's size checked against the core's limits before any pixel is decoded, then converted
// to 24-bit BGR and packed to RGB565 for the core's picture table. Depends on windowscodecs (WIC), ole32.
#include "image.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

// windows.h names the system's own function so; ours is the game's.
#undef LoadImage

#include "core/asset_limits.h"
#include "core/pictures.h"
#include "core/rgb565.h"
#include "log.h"
#include "windows/asset_file.h"
#include "windows/com_pointer.h"
#include "windows/wic_pictures.h"

static struct {
    ComPointer<IWICImagingFactory> factory;
} pictures;

void StartPictureDecoder() {
    const HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWICImagingFactory, pictures.factory.PutVoid());
    if (FAILED(result)) WriteLog("Image: no Windows Imaging Component (0x%08lx): no pictures", result);
}

void EndPictureDecoder() {
    pictures.factory.Reset();
}

// Decodes the JPEG bytes into RGB565 pixels; false with the reason in reason.
static bool DecodeJpeg(const unsigned char* bytes, size_t size, int* width, int* height,
                       std::vector<uint16_t>* pixels, char* reason, size_t reasonSize) {
    if (!pictures.factory) {
        snprintf(reason, reasonSize, "there is no picture decoder");
        return false;
    }
    ComPointer<IWICStream> stream;
    HRESULT result = pictures.factory->CreateStream(stream.Put());
    if (SUCCEEDED(result))
        result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
    ComPointer<IWICBitmapDecoder> decoder;
    if (SUCCEEDED(result))
        result = pictures.factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                           decoder.Put());
    if (FAILED(result)) {
        snprintf(reason, reasonSize, "it is not a picture the decoder knows (0x%08lx)", result);
        return false;
    }
    GUID container = {};
    if (FAILED(decoder->GetContainerFormat(&container)) || container != GUID_ContainerFormatJpeg) {
        snprintf(reason, reasonSize, "it is not a JPEG file");
        return false;
    }
    ComPointer<IWICBitmapFrameDecode> frame;
    UINT frameWidth = 0, frameHeight = 0;
    result = decoder->GetFrame(0, frame.Put());
    if (SUCCEEDED(result)) result = frame->GetSize(&frameWidth, &frameHeight);
    if (FAILED(result) || frameWidth == 0 || frameHeight == 0) {
        snprintf(reason, reasonSize, "its frame could not be read (0x%08lx)", result);
        return false;
    }
    if (static_cast<unsigned long long>(frameWidth) * frameHeight > kMaxPicturePixels) {
        snprintf(reason, reasonSize, "it declares %u x %u pixels, more than the %llu a picture may have",
                 frameWidth, frameHeight, kMaxPicturePixels);
        return false;
    }
    ComPointer<IWICBitmapSource> converted;
    result = WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, frame.Get(), converted.Put());
    const UINT stride = frameWidth * 3;
    std::vector<BYTE> bgr;
    try {
        bgr.resize(static_cast<size_t>(stride) * frameHeight);
        pixels->resize(static_cast<size_t>(frameWidth) * frameHeight);
    } catch (const std::bad_alloc&) {
        snprintf(reason, reasonSize, "there is not memory enough for its %u x %u pixels", frameWidth, frameHeight);
        return false;
    }
    if (SUCCEEDED(result))
        result = converted->CopyPixels(nullptr, stride, static_cast<UINT>(bgr.size()), bgr.data());
    if (FAILED(result)) {
        snprintf(reason, reasonSize, "it could not be decoded (0x%08lx)", result);
        return false;
    }
    const BYTE* in = bgr.data();
    for (uint16_t& pixel : *pixels) {
        pixel = PackRgb565(in[2], in[1], in[0]);
        in += 3;
    }
    *width = static_cast<int>(frameWidth);
    *height = static_cast<int>(frameHeight);
    return true;
}

int LoadImage(const char* path) {
    if (path == nullptr) {
        WriteLog("Image: could not load a picture: no path was given");
        return -1;
    }
    AssetFile file = ReadAssetFile(path, kMaxAssetFileBytes);
    if (!file.error.empty()) {
        WriteLog("Image: could not load \"%s\": %s", file.path.c_str(), file.error.c_str());
        return -1;
    }
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
    char reason[256];
    if (!DecodeJpeg(file.bytes.data(), file.bytes.size(), &width, &height, &pixels, reason, sizeof reason)) {
        WriteLog("Image: could not load \"%s\": %s", file.path.c_str(), reason);
        return -1;
    }
    const int handle = StorePicture(width, height, std::move(pixels));
    WriteLog("Image: loaded \"%s\" (%d x %d) as picture %d", file.path.c_str(), width, height, handle);
    return handle;
}
