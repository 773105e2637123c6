// Pictures from JPEG files through the Windows Imaging Component: the declared size and the scans read from
// the markers by the core and checked against its limits before WIC sees the bytes, then WIC's JPEG decoder
// on a stream over them in memory, converted to 24- or 32-bit BGR (grey read as it is) and packed to RGB565
// for the core's loading, which reads the file, stores the picture and logs. Depends on windowscodecs (WIC),
// ole32.
#include "windows/wic_pictures.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/asset_limits.h"
#include "core/asset_loads.h"
#include "core/rgb565.h"
#include "log.h"
#include "windows/com_pointer.h"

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

// The core's loading calls this: the JPEG bytes decoded into RGB565 pixels, partial when the file ends before its
// end marker (it is then shown as far as it goes); false with the reason in reason.
bool DecodeJpegPicture(const unsigned char* bytes, size_t size, const char* /*path*/, DecodedPicture* picture,
                       char* reason, size_t reasonSize) {
    // WIC can be stopped neither at a size nor at a number of scans once it has the bytes (it may read every
    // scan of a progressive picture before it gives the first pixel): both are read from the markers first,
    // and refused with the words libjpeg's loader uses on Linux. A stream with a reserved marker, which
    // decoders read differently, is refused too: its scans are counted as libjpeg finds them, and WIC may
    // find others.
    const JpegOutline outline = ReadJpegOutline(bytes, size);
    if (!CheckDeclaredPictureSize(outline.width, outline.height, reason, reasonSize)) return false;
    if (!CheckPictureScans(outline.scans, reason, reasonSize)) return false;
    if (!CheckJpegMarkers(outline, reason, reasonSize)) return false;
    if (!pictures.factory) {
        snprintf(reason, reasonSize, "there is no picture decoder");
        return false;
    }
    // A file cut short is given its end marker (Wine's decoder gives up on the whole picture
    // otherwise); the log says so in libjpeg's words.
    std::vector<unsigned char> ended;
    if (!EndCutShortPicture(outline, &bytes, &size, &ended, picture, reason, reasonSize)) return false;
    // WIC's JPEG decoder and no other: a file that is no JPEG reaches none of the system's other decoders.
    ComPointer<IWICStream> stream;
    HRESULT result = pictures.factory->CreateStream(stream.Put());
    if (SUCCEEDED(result)) result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
    ComPointer<IWICBitmapDecoder> decoder;
    if (SUCCEEDED(result)) result = pictures.factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.Put());
    if (SUCCEEDED(result)) result = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
    if (FAILED(result)) {
        snprintf(reason, reasonSize, "it is not a picture the decoder knows (0x%08lx)", result);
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
    // The size as WIC reads it, should it read another than the markers declare.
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
