// Feeds arbitrary bytes to the picture loader, then draws what it made at the edges of the buffer. What the
// core reads from the markers for the Windows loader, before its decoder sees the bytes, must agree with what
// libjpeg reads of every input, whether the Linux loader shows it or refuses it: the same declared size, never
// fewer scans, and the same scans where libjpeg reads the stream to its end.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <jpeglib.h>

#include "core/asset_limits.h"
#include "core/asset_loads.h"
#include "image.h"

namespace {
// What libjpeg alone reads of a stream, its scans counted up to a bound.
struct LibjpegReading {
    bool framed = false;  // it read the frame header and the first scan's
    unsigned width = 0, height = 0;
    int scans = 0;
    bool ended = false;  // it read to the end-of-image marker (its own, where the stream is cut short)
};

struct Errors {
    jpeg_error_mgr manager;  // first member: libjpeg hands us a pointer to it
    jmp_buf jump;
};

struct Decompressor {
    jpeg_decompress_struct info = {};
    Errors errors = {};
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

void Leave(j_common_ptr info) {
    longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}

void Ignore(j_common_ptr, int) {}

// The stream read by libjpeg as the Linux loader has it read, into its coefficients only, until its end, an
// error, or more than `most` scans; a picture declaring more than kMaxPicturePixels is read no further than its
// header (both loaders refuse it from there).
void ReadWithLibjpeg(const uint8_t* data, size_t size, int most, LibjpegReading* reading) {
    Decompressor decompressor;
    jpeg_decompress_struct* info = &decompressor.info;
    info->err = jpeg_std_error(&decompressor.errors.manager);
    decompressor.errors.manager.error_exit = Leave;
    decompressor.errors.manager.emit_message = Ignore;
    if (setjmp(decompressor.errors.jump)) {
        reading->scans = info->input_scan_number;
        return;
    }
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = 256l << 20;
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    reading->framed = true;
    reading->width = info->image_width;
    reading->height = info->image_height;
    reading->scans = info->input_scan_number;
    if (static_cast<unsigned long long>(info->image_width) * info->image_height > kMaxPicturePixels) return;
    info->buffered_image = TRUE;
    jpeg_start_decompress(info);
    for (;;) {
        const int result = jpeg_consume_input(info);
        reading->scans = info->input_scan_number;
        if (result == JPEG_REACHED_EOI) break;
        if (result == JPEG_SUSPENDED || reading->scans > most) return;
    }
    reading->ended = true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const JpegOutline outline = ReadJpegOutline(data, size);
    // libjpeg read past one scan more than the walk counted, or past the limit, where both loaders refuse.
    const int most = outline.scans < kMaxPictureScans ? outline.scans : kMaxPictureScans;
    LibjpegReading reading;
    ReadWithLibjpeg(data, size, most, &reading);
    if (reading.framed && (outline.width != reading.width || outline.height != reading.height)) abort();
    if (reading.scans > outline.scans || (reading.ended && reading.scans != outline.scans)) abort();

    int image = LoadImageFromMemory(data, size, "fuzz.jpg");
    if (image < 0) return 0;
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
