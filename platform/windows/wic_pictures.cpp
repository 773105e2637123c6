// Pictures from JPEG files through the Windows Imaging Component: a decoder on a stream over the file's bytes
// in memory, the frame's size checked against the core's limits before any pixel is decoded, then converted
// to 24- or 32-bit BGR (grey read as it is) and packed to RGB565 for the core's loading, which reads the file,
// stores the picture and logs. Depends on windowscodecs (WIC), ole32.
#include "image.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

// windows.h names the system's own function so; ours is the game's.
#undef LoadImage

#include "core/asset_limits.h"
#include "core/asset_loading.h"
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
static bool DecodeJpeg(const unsigned char* bytes, size_t size, const char* /*path*/, DecodedPicture* picture,
                       char* reason, size_t reasonSize) {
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
    if (!CheckDeclaredPictureSize(frameWidth, frameHeight, reason, reasonSize)) return false;
    // Grey pictures are read as they are; the rest converted to BGR with 3 or 4 bytes a pixel, whichever
    // converter the system has (Wine's has no grey to 24-bit BGR, nor every format to 24 bits).
    WICPixelFormatGUID format = {};
    frame->GetPixelFormat(&format);
    const bool grey = format == GUID_WICPixelFormat8bppGray;
    ComPointer<IWICBitmapSource> converted;
    UINT bytesPerPixel = 1;
    if (!grey) {
        const struct {
            const GUID* format;
            UINT bytes;
        } targets[] = {{&GUID_WICPixelFormat24bppBGR, 3}, {&GUID_WICPixelFormat32bppBGR, 4},
                       {&GUID_WICPixelFormat32bppBGRA, 4}};
        for (const auto& target : targets) {
            result = WICConvertBitmapSource(*target.format, frame.Get(), converted.Put());
            bytesPerPixel = target.bytes;
            if (SUCCEEDED(result)) break;
        }
        if (FAILED(result)) {
            snprintf(reason, reasonSize, "its pixels cannot be converted to BGR (0x%08lx)", result);
            return false;
        }
    }
    IWICBitmapSource* source = grey ? static_cast<IWICBitmapSource*>(frame.Get()) : converted.Get();
    const UINT stride = frameWidth * bytesPerPixel;
    std::vector<BYTE> bytesOut;
    try {
        bytesOut.resize(static_cast<size_t>(stride) * frameHeight);
        picture->pixels.resize(static_cast<size_t>(frameWidth) * frameHeight);
    } catch (const std::bad_alloc&) {
        snprintf(reason, reasonSize, "there is not memory enough for its %u x %u pixels", frameWidth, frameHeight);
        return false;
    }
    result = source->CopyPixels(nullptr, stride, static_cast<UINT>(bytesOut.size()), bytesOut.data());
    if (FAILED(result)) {
        snprintf(reason, reasonSize, "it could not be decoded (0x%08lx)", result);
        return false;
    }
    const BYTE* in = bytesOut.data();
    for (uint16_t& pixel : picture->pixels) {
        pixel = grey ? PackRgb565(in[0], in[0], in[0]) : PackRgb565(in[2], in[1], in[0]);
        in += bytesPerPixel;
    }
    picture->width = static_cast<int>(frameWidth);
    picture->height = static_cast<int>(frameHeight);
    return true;
}

int LoadImage(const char* path) {
    return LoadPictureFile(path, ReadAssetFile, DecodeJpeg, WriteLog);
}
