// Feeds arbitrary bytes to the picture loader, then draws what it made at the edges of the buffer.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "image.h"
#include "linux/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int image = LoadImageFromMemory(data, size, "fuzz.jpg");
    if (image < 0) return 0;
    for (int y : {-1000, -1, 0, 399, 400}) {
        DrawImage(-3, y, image, false);
        DrawImage(597, y, image, true);
    }
    DeleteImage(image);
    return 0;
}
