// The picture table and copying pictures into the drawing target, clipped, row by row.
// Depends on nothing but the C++ library.
#include "core/pictures.h"

#include <cstring>
#include <utility>

#include "core/draw_buffers.h"
#include "image.h"

namespace {
struct Picture {
    bool loaded = false;
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
};
}  // namespace

static struct {
    // Handles are indices into this list; a deleted picture's slot is reused by the next load.
    std::vector<Picture> pictures;
} images;

// The loaded picture behind a handle, or null.
static const Picture* FindPicture(int image) {
    if (image < 0 || static_cast<size_t>(image) >= images.pictures.size()) return nullptr;
    const Picture& picture = images.pictures[static_cast<size_t>(image)];
    return picture.loaded ? &picture : nullptr;
}

int StorePicture(int width, int height, std::vector<uint16_t>&& pixels) {
    size_t slot = 0;
    while (slot < images.pictures.size() && images.pictures[slot].loaded) ++slot;
    if (slot == images.pictures.size()) images.pictures.emplace_back();
    Picture& picture = images.pictures[slot];
    picture.loaded = true;
    picture.width = width;
    picture.height = height;
    picture.pixels = std::move(pixels);
    return static_cast<int>(slot);
}

int DeleteImage(int image) {
    if (FindPicture(image) == nullptr) return -1;
    ForgetPictureDrawCalls();
    images.pictures[static_cast<size_t>(image)] = Picture();
    return 0;
}

void DeleteAllImages() {
    ForgetPictureDrawCalls();
    images.pictures.clear();
    images.pictures.shrink_to_fit();
}

// For an unknown handle the size is set to 0 x 0.
int GetImageSize(int image, int* width, int* height) {
    const Picture* picture = FindPicture(image);
    if (width != nullptr) *width = picture != nullptr ? picture->width : 0;
    if (height != nullptr) *height = picture != nullptr ? picture->height : 0;
    return picture != nullptr ? 0 : -1;
}

static void RedrawImage(const DrawCall& call) {
    DrawImage(static_cast<int>(call.x), static_cast<int>(call.y), call.values[0], call.values[1] != 0);
}

int DrawImage(int x, int y, int image, bool transparent) {
    const Picture* picture = FindPicture(image);
    if (picture == nullptr) return -1;
    int width, height;
    GetDrawBufferSize(&width, &height);
    if (width == 0) return -1;
    // The picture's columns [left, right) and rows [top, bottom) that fall on the target; 64-bit so that
    // positions near the ends of int cannot overflow.
    long long left = x < 0 ? -static_cast<long long>(x) : 0;
    long long top = y < 0 ? -static_cast<long long>(y) : 0;
    long long right = static_cast<long long>(width) - x;
    long long bottom = static_cast<long long>(height) - y;
    if (right > picture->width) right = picture->width;
    if (bottom > picture->height) bottom = picture->height;
    if (left >= right || top >= bottom) return 0;
    if (!StartDrawCall(DrawCall{DrawCallPicture, x, y, {image, transparent ? 1 : 0, 0}, {nullptr, nullptr}, nullptr,
                                RedrawImage})) {
        EndDrawCall();  // drawn already
        return 0;
    }
    DrawBuffer target = GetDrawBufferRows(static_cast<int>(y + top), static_cast<int>(y + bottom));
    EndDrawCall();
    size_t count = static_cast<size_t>(right - left);
    for (long long row = top; row < bottom; ++row) {
        const uint16_t* from = picture->pixels.data() + row * picture->width + left;
        uint16_t* to = target.pixels + (y + row) * target.pitch + (x + left);
        if (!transparent) {
            memcpy(to, from, count * sizeof *from);
            continue;
        }
        // Pure black is the see-through colour.
        for (size_t i = 0; i < count; ++i) {
            if (from[i] != 0) to[i] = from[i];
        }
    }
    return 0;
}
