// Pictures: JPEG files decoded once with libjpeg into RGB565, then copied row by row into the drawing target.
#include "image.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "internal/asset_file.h"
#include "internal/draw_buffer.h"
#include "internal/loaders.h"
#include "internal/parts.h"
#include "log.h"

namespace {
// One loaded picture in the screen's format, rows packed without padding.
struct Picture {
    bool loaded = false;
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
};

// libjpeg's error manager with the way back to the decoder and the file's name for warnings.
struct JpegErrors {
    jpeg_error_mgr manager;  // first member: libjpeg hands us a pointer to it
    jmp_buf jump;
    const char* path;
    char message[JMSG_LENGTH_MAX];
};

// Owns the decompressor, so that it is destroyed however the decode ends.
struct JpegDecompressor {
    jpeg_decompress_struct info = {};
    JpegErrors errors = {};
    // Safe before jpeg_create_decompress too: it does nothing while info.mem is null.
    ~JpegDecompressor() { jpeg_destroy_decompress(&info); }
};
}  // namespace

static struct {
    // Handles are indices into this list; a deleted picture's slot is reused by the next load.
    std::vector<Picture> pictures;
} images;

// Files larger than this are not read at all.
constexpr size_t kMaxFileBytes = 64u << 20;
// Pictures declaring more pixels than this are refused before anything is allocated for them: 4096 x 4096,
// far beyond any background or sprite sheet of a 600 x 400 game, is 32 MiB decoded.
constexpr unsigned long long kMaxPixels = 16ull << 20;
// Progressive pictures with more scans than this are refused as they decode: each scan is a pass over the whole
// picture, and an encoder writes about ten; a file of nothing but empty scans would keep the decoder busy for
// minutes.
constexpr int kMaxScans = 100;
// What libjpeg may allocate for one picture (a progressive picture's coefficients are held whole): enough for
// the largest picture allowed, in colour.
constexpr long kMaxDecoderMemory = 256l << 20;

// libjpeg calls this as it reads the file: a picture past kMaxScans scans is refused there and then.
static void CountScans(j_common_ptr common) {
    if (!common->is_decompressor || reinterpret_cast<j_decompress_ptr>(common)->input_scan_number <= kMaxScans) return;
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(common->err);
    snprintf(errors->message, sizeof errors->message, "it has more than the %d scans a picture may have", kMaxScans);
    longjmp(errors->jump, 1);
}

// libjpeg calls this on an error: keep its message and return to the decoder instead of exiting.
static void LeaveOnJpegError(j_common_ptr info) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    longjmp(errors->jump, 1);
}

// libjpeg calls this for warnings and trace messages: the first warning of a file (a truncated file, corrupt
// data) goes into our log instead of stderr; the rest would repeat it, and trace messages are not wanted.
static void LogJpegWarning(j_common_ptr info, int level) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level >= 0 || errors->manager.num_warnings++ > 0) return;
    char message[JMSG_LENGTH_MAX];
    errors->manager.format_message(info, message);
    WriteLog("Image: warning for \"%s\": %s", errors->path, message);
}

// Four CMYK bytes to one RGB565 pixel. With an Adobe marker the bytes are stored inverted (255 is no ink).
static uint16_t PackCmyk(const JSAMPLE* cmyk, bool inverted) {
    int ink[4];
    for (int i = 0; i < 4; ++i) ink[i] = inverted ? cmyk[i] : 255 - cmyk[i];
    int key = ink[3];
    return PackRgb565((ink[0] * key + 127) / 255, (ink[1] * key + 127) / 255, (ink[2] * key + 127) / 255);
}

// Decodes the JPEG file in bytes into picture and sets *warned when libjpeg warned about it;
// false with the reason in reason (JMSG_LENGTH_MAX bytes).
// Kept free of objects with destructors after setjmp: the jump back skips nothing that must be undone.
static bool DecodeJpeg(const unsigned char* bytes, size_t size, const char* path, Picture* picture, bool* warned,
                       char* reason) {
    JpegDecompressor decompressor;
    jpeg_decompress_struct* info = &decompressor.info;
    JpegErrors* errors = &decompressor.errors;
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = LeaveOnJpegError;
    errors->manager.emit_message = LogJpegWarning;
    errors->path = path;
    if (setjmp(errors->jump)) {
        snprintf(reason, JMSG_LENGTH_MAX, "%s", errors->message);
        return false;
    }
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_progress_mgr progress = {};
    progress.progress_monitor = CountScans;
    info->progress = &progress;
    jpeg_mem_src(info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    if (static_cast<unsigned long long>(info->image_width) * info->image_height > kMaxPixels) {
        snprintf(reason, JMSG_LENGTH_MAX, "it declares %u x %u pixels, more than the %llu a picture may have",
                 info->image_width, info->image_height, kMaxPixels);
        return false;
    }
    // Grey and YCbCr files come out as RGB; CMYK and YCCK files as CMYK, converted here.
    bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(info);
    int width = static_cast<int>(info->output_width);
    int height = static_cast<int>(info->output_height);
    try {
        picture->pixels.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        snprintf(reason, JMSG_LENGTH_MAX, "there is not memory enough for its %d x %d pixels", width, height);
        return false;
    }
    // The row buffer belongs to libjpeg's pool and goes with the decompressor.
    JSAMPARRAY row = info->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                             info->output_width * info->output_components, 1);
    while (info->output_scanline < info->output_height) {
        uint16_t* out = picture->pixels.data() + static_cast<size_t>(info->output_scanline) * width;
        jpeg_read_scanlines(info, row, 1);
        const JSAMPLE* in = row[0];
        // Plain truncation to 5-6-5 bits, as the screen's 16-bit mode shows colours; no dithering.
        if (cmyk) {
            for (int x = 0; x < width; ++x, in += 4) out[x] = PackCmyk(in, info->saw_Adobe_marker);
        } else {
            for (int x = 0; x < width; ++x, in += 3) out[x] = PackRgb565(in[0], in[1], in[2]);
        }
    }
    jpeg_finish_decompress(info);
    picture->width = width;
    picture->height = height;
    *warned = errors->manager.num_warnings > 0;
    return true;
}

// The loaded picture behind a handle, or null.
static const Picture* FindPicture(int image) {
    if (image < 0 || static_cast<size_t>(image) >= images.pictures.size()) return nullptr;
    const Picture& picture = images.pictures[static_cast<size_t>(image)];
    return picture.loaded ? &picture : nullptr;
}

// Warnings (a truncated file, corrupt data) do not refuse a picture: libjpeg fills what it could not decode
// with grey, and a player would rather see the picture with a grey tail than nothing. The log says so.
int LoadImage(const char* path) {
    if (path == nullptr) {
        WriteLog("Image: could not load a picture: no path was given");
        return -1;
    }
    AssetFile file = ReadAssetFile(path, kMaxFileBytes);
    if (!file.error.empty()) {
        WriteLog("Image: could not load \"%s\": %s", file.path.c_str(), file.error.c_str());
        return -1;
    }
    return LoadImageFromMemory(file.bytes.data(), file.bytes.size(), file.path.c_str());
}

int LoadImageFromMemory(const unsigned char* bytes, size_t size, const char* path) {
    Picture picture;
    bool warned = false;
    char reason[JMSG_LENGTH_MAX];
    if (size == 0) {
        WriteLog("Image: could not load \"%s\": the file is empty", path);
        return -1;
    }
    if (!DecodeJpeg(bytes, size, path, &picture, &warned, reason)) {
        WriteLog("Image: could not load \"%s\": %s", path, reason);
        return -1;
    }
    picture.loaded = true;
    size_t slot = 0;
    while (slot < images.pictures.size() && images.pictures[slot].loaded) ++slot;
    if (slot == images.pictures.size()) images.pictures.emplace_back();
    images.pictures[slot] = std::move(picture);
    WriteLog("Image: loaded \"%s\" (%d x %d) as picture %zu%s", path, images.pictures[slot].width,
             images.pictures[slot].height, slot, warned ? ", shown as far as it decoded" : "");
    return static_cast<int>(slot);
}

int DeleteImage(int image) {
    if (FindPicture(image) == nullptr) return -1;
    images.pictures[static_cast<size_t>(image)] = Picture();
    return 0;
}

void DeleteAllImages() {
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

int DrawImage(int x, int y, int image, bool transparent) {
    const Picture* picture = FindPicture(image);
    if (picture == nullptr) return -1;
    DrawBuffer target = GetDrawBuffer();
    if (target.pixels == nullptr) return -1;
    // The picture's columns [left, right) and rows [top, bottom) that fall on the target; 64-bit so that
    // positions near the ends of int cannot overflow.
    long long left = x < 0 ? -static_cast<long long>(x) : 0;
    long long top = y < 0 ? -static_cast<long long>(y) : 0;
    long long right = static_cast<long long>(target.width) - x;
    long long bottom = static_cast<long long>(target.height) - y;
    if (right > picture->width) right = picture->width;
    if (bottom > picture->height) bottom = picture->height;
    if (left >= right || top >= bottom) return 0;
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
