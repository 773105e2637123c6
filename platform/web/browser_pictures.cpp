// Pictures from JPEG files through the browser's own decoder: the declared size and the scans read from the
// markers by the core and checked against its limits before the browser sees the bytes (it can be stopped at
// neither), then createImageBitmap with no colour-space conversion, no premultiplying and no EXIF
// orientation, read back through an OffscreenCanvas and packed to RGB565 for the core's loading, which reads
// the file (asset_fetch), stores the picture and logs. Depends on createImageBitmap, OffscreenCanvas and ASYNCIFY.
#include "core/asset_loads.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/asset_limits.h"
#include "core/rgb565.h"

// Decodes the bytes and keeps the RGBA pixels for CopyDecodedPixels: width * 65536 + height, or -1 with the
// reason kept.
EM_ASYNC_JS(double, DecodePictureInBrowser, (const unsigned char* bytes, double size), {
    const state = Module.webPicture = {pixels: null, error: ""};
    let bitmap;
    try {
        const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: "image/jpeg"});
        bitmap = await createImageBitmap(blob, {colorSpaceConversion: "none", premultiplyAlpha: "none",
                                                imageOrientation: "none"});
    } catch (error) {
        state.error = "it is not a picture the browser can decode (" + error.message + ")";
        return -1;
    }
    const width = bitmap.width, height = bitmap.height;
    try {
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext("2d", {willReadFrequently: true});
        context.drawImage(bitmap, 0, 0);
        state.pixels = context.getImageData(0, 0, width, height).data;
    } catch (error) {
        state.error = "its pixels could not be read back (" + error.message + ")";
        return -1;
    } finally {
        bitmap.close();
    }
    return width * 65536 + height;
});
EM_JS(void, CopyDecodedPixels, (uint16_t* to, double count), {
    const rgba = Module.webPicture.pixels;
    const out = HEAPU16.subarray(to >> 1, (to >> 1) + count);
    for (let i = 0, j = 0; i < count; ++i, j += 4)
        out[i] = ((rgba[j] & 0xF8) << 8) | ((rgba[j + 1] & 0xFC) << 3) | (rgba[j + 2] >> 3);
    Module.webPicture = null;
});
EM_JS(const char*, ReadPictureError, (), {
    const text = Module.webPicture ? Module.webPicture.error : "";
    Module.webPicture = null;
    const length = lengthBytesUTF8(text) + 1;
    const copy = _malloc(length);
    stringToUTF8(text, copy, length);
    return copy;
});

static struct {
    int decoded = 0;  // pictures the browser decoded
} pictures;

// The core's loading calls this: the JPEG bytes decoded into RGB565 pixels, partial when the file ends before its
// end marker; false with the reason in reason.
bool DecodeJpegPicture(const unsigned char* bytes, size_t size, const char* /*path*/, DecodedPicture* picture,
                       char* reason, size_t reasonSize) {
    // Only JPEG reaches the browser, which would as gladly decode any other format it knows; refused in
    // libjpeg's words.
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        snprintf(reason, reasonSize, "Not a JPEG file: starts with 0x%02x 0x%02x", size > 0 ? bytes[0] : 0,
                 size > 1 ? bytes[1] : 0);
        return false;
    }
    const JpegOutline outline = ReadJpegOutline(bytes, size);
    if (!CheckDeclaredPictureSize(outline.width, outline.height, reason, reasonSize)) return false;
    if (!CheckPictureScans(outline.scans, reason, reasonSize)) return false;
    // A file cut short is given its end marker; the log says so in libjpeg's words.
    std::vector<unsigned char> ended;
    if (!EndCutShortPicture(outline, &bytes, &size, &ended, picture, reason, reasonSize)) return false;
    const double shape = DecodePictureInBrowser(bytes, static_cast<double>(size));
    if (shape < 0) {
        const char* error = ReadPictureError();
        snprintf(reason, reasonSize, "%s", error);
        free(const_cast<char*>(error));
        return false;
    }
    const long long packed = static_cast<long long>(shape);
    const int width = static_cast<int>(packed >> 16);
    const int height = static_cast<int>(packed & 0xFFFF);
    // The size as the browser reads it, should it read another than the markers declare.
    if (!CheckDeclaredPictureSize(static_cast<unsigned long>(width), static_cast<unsigned long>(height), reason,
                                  reasonSize))
        return false;
    try {
        picture->pixels.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        snprintf(reason, reasonSize, "there is not memory enough for its %d x %d pixels", width, height);
        return false;
    }
    CopyDecodedPixels(picture->pixels.data(), static_cast<double>(picture->pixels.size()));
    picture->width = width;
    picture->height = height;
    ++pictures.decoded;
    return true;
}
