// Hostile files made at test time.
#include "crafted_files.h"

#include <cstring>
#include <iterator>

// Builds JPEG and MP3 streams in memory, appending segment after segment to a vector. The JPEG is
// its tables and frame header, one scan repeated, then the end marker; the MP3 is one frame
// repeated, only the first differing.
std::vector<unsigned char> MakeEmptyScansJpeg(int width, int height, int scans, ScanData data) {
    std::vector<unsigned char> file = {0xFF, 0xD8,                     // start of image
                                       0xFF, 0xDB, 0x00, 0x43, 0x00};  // one quantisation table of ones
    file.insert(file.end(), 64, 1);
    // Height precedes width, each high byte first: 4097 becomes 0x10, 0x01. Above 65535 the upper
    // bits are lost.
    const unsigned char frame[] = {0xFF, 0xC2, 0x00, 0x0B, 0x08, static_cast<unsigned char>(height >> 8),
                                   static_cast<unsigned char>(height), static_cast<unsigned char>(width >> 8),
                                   static_cast<unsigned char>(width), 0x01, 0x01, 0x11, 0x00};
    file.insert(file.end(), std::begin(frame), std::end(frame));
    const unsigned char huffman[] = {0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
    file.insert(file.end(), std::begin(huffman), std::end(huffman));
    const bool reserved = data == ScanData::kReservedMarker;
    if (reserved) file.insert(file.end(), {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01});  // a restart every block
    const unsigned char scan[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00};
    // Read as a length, FE FE is 65278 bytes, over 4600 scans of 14 bytes.
    const unsigned char marker[] = {0xFF, 0x50, 0xFE, 0xFE};
    for (int i = 0; i < scans; ++i) {
        file.insert(file.end(), std::begin(scan), std::end(scan));
        if (reserved) file.insert(file.end(), std::begin(marker), std::end(marker));
    }
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

std::vector<unsigned char> MakeSilentMp3(int frames, int claimedFrames) {
    std::vector<unsigned char> stream;
    for (int i = 0; i < frames; ++i) {
        // The size must match what the header's rates imply, or a decoder misses the next frame.
        unsigned char frame[72] = {0xFF, 0xE3, 0x18, 0xC0};  // then 9 bytes of side information, all zero
        if (i == 0) {
            // Offset 13 follows 4 header bytes and the side information.
            memcpy(frame + 13, "Xing\0\0\0\x01", 8);  // only the frame count is given
            // High byte first: 9000 becomes 00 00 23 28.
            for (int byte = 0; byte < 4; ++byte) frame[21 + byte] = static_cast<unsigned char>(claimedFrames >> (24 - 8 * byte));
        }
        stream.insert(stream.end(), std::begin(frame), std::end(frame));
    }
    return stream;
}
