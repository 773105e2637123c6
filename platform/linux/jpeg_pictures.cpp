// Pictures from JPEG files, decoded once by libjpeg-turbo straight into RGB565 for the core's loading, which
// reads the file (asset_file), stores the picture and logs. Depends on libjpeg-turbo (its JCS_RGB565 output).
#include "core/asset_loads.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "core/asset_limits.h"
#include "core/rgb565.h"
#include "log.h"

namespace {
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

// What libjpeg may allocate for one picture (a progressive picture's coefficients are held whole): enough for
// the largest picture allowed, in colour.
constexpr long kMaxDecoderMemory = 256l << 20;

// libjpeg calls this as it reads the file: a picture past the core's kMaxPictureScans is refused there and then,
// as libjpeg counts its scans (the core's ReadJpegOutline counts them by the same rules, for decoders that
// cannot count as they go).
static void CountScans(j_common_ptr common) {
    if (!common->is_decompressor) return;
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(common->err);
    if (!CheckPictureScans(reinterpret_cast<j_decompress_ptr>(common)->input_scan_number, errors->message,
                           sizeof errors->message))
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

// The core's loading calls this: the JPEG file in bytes decoded into picture, partial where libjpeg warned about
// it; false with the reason. Kept free of objects with destructors after setjmp: the jump back skips nothing that
// must be undone.
bool DecodeJpegPicture(const unsigned char* bytes, size_t size, const char* path, DecodedPicture* picture,
                       char* reason, size_t reasonSize) {
    JpegDecompressor decompressor;
    jpeg_decompress_struct* info = &decompressor.info;
    JpegErrors* errors = &decompressor.errors;
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = LeaveOnJpegError;
    errors->manager.emit_message = LogJpegWarning;
    errors->path = path;
    if (setjmp(errors->jump)) {
        snprintf(reason, reasonSize, "%s", errors->message);
        return false;
    }
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_progress_mgr progress = {};
    progress.progress_monitor = CountScans;
    info->progress = &progress;
    jpeg_mem_src(info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    if (!CheckDeclaredPictureSize(info->image_width, info->image_height, reason, reasonSize)) return false;
    // Grey and YCbCr files come out as RGB565 from libjpeg-turbo itself, truncated to 5-6-5 bits as the
    // screen's 16-bit mode shows colours (no dithering); CMYK and YCCK files as CMYK, converted here.
    bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB565;
    info->dither_mode = JDITHER_NONE;
    jpeg_start_decompress(info);
    int width = static_cast<int>(info->output_width);
    int height = static_cast<int>(info->output_height);
    try {
        picture->pixels.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        snprintf(reason, reasonSize, "there is not memory enough for its %d x %d pixels", width, height);
        return false;
    }
    if (cmyk) {
        // The row buffer belongs to libjpeg's pool and goes with the decompressor.
        JSAMPARRAY row = info->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                 info->output_width * info->output_components, 1);
        while (info->output_scanline < info->output_height) {
            uint16_t* out = picture->pixels.data() + static_cast<size_t>(info->output_scanline) * width;
            jpeg_read_scanlines(info, row, 1);
            const JSAMPLE* in = row[0];
            for (int x = 0; x < width; ++x, in += 4) out[x] = PackCmyk(in, info->saw_Adobe_marker);
        }
    } else {
        // Through rows of libjpeg's own, then copied: its RGB565 converters may touch a little past a row's
        // last pixel (a fuzzed 1-pixel-wide picture read past the end of a picture's own rows), so they get
        // rows with room to spare. Four at a time.
        constexpr JDIMENSION kRows = 4;
        const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint16_t);
        JSAMPARRAY rows = info->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                  static_cast<JDIMENSION>(rowBytes + 64), kRows);
        while (info->output_scanline < info->output_height) {
            const JDIMENSION first = info->output_scanline;
            const JDIMENSION read = jpeg_read_scanlines(info, rows, kRows);
            for (JDIMENSION i = 0; i < read; ++i)
                memcpy(picture->pixels.data() + static_cast<size_t>(first + i) * width, rows[i], rowBytes);
        }
    }
    jpeg_finish_decompress(info);
    picture->width = width;
    picture->height = height;
    picture->partial = errors->manager.num_warnings > 0;
    return true;
}
