// Feeds arbitrary bytes to the picture loader, then draws what it made at the edges of the buffer. What the
// core reads from the markers for the Windows loader, before its decoder sees the bytes, must agree with what
// libjpeg made of every picture it shows: the same size, no more scans than the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/asset_limits.h"
#include "image.h"
#include "linux/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int image = LoadImageFromMemory(data, size, "fuzz.jpg");
    if (image < 0) return 0;
    const JpegOutline outline = ReadJpegOutline(data, size);
    int width = 0, height = 0;
    GetImageSize(image, &width, &height);
    if (outline.scans > kMaxPictureScans || outline.width != static_cast<unsigned>(width) ||
        outline.height != static_cast<unsigned>(height))
        abort();
    for (int y : {-1000, -1, 0, 399, 400}) {
        DrawImage(-3, y, image, false);
        DrawImage(597, y, image, true);
    }
    DeleteImage(image);
    return 0;
}
