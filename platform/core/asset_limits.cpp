// The largest picture a file may declare, the size and scans a JPEG stream declares, the one format a sound
// file may be in and the length an MP3's header claims, told from the bytes alone. Depends on nothing but the
// C++ library.
#include "core/asset_limits.h"

#include <cstdio>
#include <cstring>

bool CheckDeclaredPictureSize(unsigned long width, unsigned long height, char* reason, size_t reasonSize) {
    if (static_cast<unsigned long long>(width) * height <= kMaxPicturePixels) return true;
    snprintf(reason, reasonSize, "it declares %lu x %lu pixels, more than the %llu a picture may have", width, height,
             kMaxPicturePixels);
    return false;
}

bool CheckPictureScans(int scans, char* reason, size_t reasonSize) {
    if (scans <= kMaxPictureScans) return true;
    snprintf(reason, reasonSize, "it has more than the %d scans a picture may have", kMaxPictureScans);
    return false;
}

namespace {
// JPEG marker codes, the byte after 0xFF.
constexpr unsigned char kStuffedByte = 0x00;      // 0xFF 0x00 is a data byte of 0xFF
constexpr unsigned char kTemporary = 0x01;        // TEM: no length
constexpr unsigned char kFirstReserved = 0x02;    // RES, 0x02 to 0xBF: no length to libjpeg
constexpr unsigned char kLastReserved = 0xBF;
constexpr unsigned char kFirstRestart = 0xD0;     // RST0 to RST7, between entropy-coded data: no length
constexpr unsigned char kLastRestart = 0xD7;
constexpr unsigned char kStartOfImage = 0xD8;     // no length
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
}  // namespace

// A frame header, SOF0 to SOF15 but for DHT (0xC4), JPG (0xC8) and DAC (0xCC).
static bool IsStartOfFrame(unsigned char code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

JpegOutline ReadJpegOutline(const unsigned char* bytes, size_t size) {
    JpegOutline outline;
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != kStartOfImage) return outline;
    bool framed = false;
    size_t at = 2;
    for (;;) {
        // The next marker: 0xFF, any 0xFF that pad it, and its code. Everything before it is passed over, as
        // a decoder passes over entropy-coded data and stray bytes.
        const void* found = at < size ? memchr(bytes + at, 0xFF, size - at) : nullptr;
        if (found == nullptr) return outline;
        at = static_cast<size_t>(static_cast<const unsigned char*>(found) - bytes) + 1;
        while (at < size && bytes[at] == 0xFF) ++at;
        if (at == size) return outline;
        const unsigned char code = bytes[at++];
        if (code == kStuffedByte || code == kTemporary || code == kStartOfImage ||
            (code >= kFirstRestart && code <= kLastRestart))
            continue;
        // A reserved marker: libjpeg, meeting one in a scan with a restart interval, looks for the next marker
        // from there without a length, and gives up on one anywhere else. Passed over alike, so that no scan
        // after it goes uncounted.
        if (code >= kFirstReserved && code <= kLastReserved) {
            if (outline.reservedMarker == 0) outline.reservedMarker = code;
            continue;
        }
        if (code == kEndOfImage) {
            outline.ended = true;
            return outline;
        }
        if (code == kStartOfScan) {
            ++outline.scans;
            framed = true;  // a frame header after the first scan is no picture's
        }
        // Every other marker begins a segment whose two-byte length counts itself.
        if (size - at < 2) return outline;
        const size_t length = static_cast<size_t>(bytes[at]) << 8 | bytes[at + 1];
        // A length too short to count itself is read as none, as a decoder reads it, so that nothing after it
        // goes uncounted.
        if (length < 2) {
            at += 2;
            continue;
        }
        if (length > size - at) return outline;
        // A frame header: length, sample precision, height, width, ...
        if (IsStartOfFrame(code) && !framed && length >= 7) {
            outline.height = static_cast<unsigned>(bytes[at + 3]) << 8 | bytes[at + 4];
            outline.width = static_cast<unsigned>(bytes[at + 5]) << 8 | bytes[at + 6];
            framed = true;
        }
        at += length;
    }
}

bool CheckJpegMarkers(const JpegOutline& outline, char* reason, size_t reasonSize) {
    if (outline.reservedMarker == 0) return true;
    snprintf(reason, reasonSize, "it has a reserved marker (0xFF%02X), which decoders read differently",
             outline.reservedMarker);
    return false;
}

bool LooksLikeMp3(const unsigned char* bytes, size_t size) {
    const bool tagged = size >= 3 && memcmp(bytes, "ID3", 3) == 0;
    const bool framed = size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE6) == 0xE2;
    return tagged || framed;
}

static unsigned long ReadBigEndian32(const unsigned char* bytes) {
    return static_cast<unsigned long>(bytes[0]) << 24 | static_cast<unsigned long>(bytes[1]) << 16 |
           static_cast<unsigned long>(bytes[2]) << 8 | bytes[3];
}

double ReadMp3ClaimedSeconds(const unsigned char* bytes, size_t size) {
    // An ID3v2 tag first: a 10-byte header whose last four bytes give the size after it, seven bits each, and
    // a 10-byte footer where its flags say so.
    size_t at = 0;
    if (size >= 10 && memcmp(bytes, "ID3", 3) == 0) {
        at = 10 + (static_cast<size_t>(bytes[6] & 0x7F) << 21 | static_cast<size_t>(bytes[7] & 0x7F) << 14 |
                   static_cast<size_t>(bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F));
        if (bytes[5] & 0x10) at += 10;
    }
    if (at > size || size - at < 4) return 0;
    const unsigned char* frame = bytes + at;
    if (frame[0] != 0xFF || (frame[1] & 0xE6) != 0xE2) return 0;  // no MPEG layer III frame header there
    const int version = (frame[1] >> 3) & 3;                      // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5, 1: none
    const int rateIndex = (frame[2] >> 2) & 3;
    if (version == 1 || rateIndex == 3) return 0;
    const int kMpeg1Rates[3] = {44100, 48000, 32000};
    const int rate = kMpeg1Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const bool mono = (frame[3] >> 6) == 3;
    // A decoder believes the first frame only where the next one follows it at once, in the same format (the
    // same version, layer, rate and channels; its bit rate may differ). Its length comes of its bit rate;
    // a free-format frame (index 0) has none to go by, and claims nothing here (a decoder that finds its
    // length by looking for the next frame may believe its claim).
    const int kMpeg1Kilobits[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const int kMpeg2Kilobits[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const int bitrateIndex = frame[2] >> 4;
    if (bitrateIndex == 0 || bitrateIndex == 15) return 0;
    const int kilobits = version == 3 ? kMpeg1Kilobits[bitrateIndex] : kMpeg2Kilobits[bitrateIndex];
    const int padding = (frame[2] >> 1) & 1;
    const size_t length = static_cast<size_t>((version == 3 ? 144000 : 72000) * kilobits / rate + padding);
    if (size - at < length + 4) return 0;
    const unsigned char* next = frame + length;
    if (next[0] != 0xFF || (next[1] & 0xFE) != (frame[1] & 0xFE) || (next[2] & 0x0C) != (frame[2] & 0x0C) ||
        (next[2] >> 4) == 15 || (next[3] & 0xC0) != (frame[3] & 0xC0))
        return 0;
    // The Xing (or, for a constant bit rate, Info) header follows the frame's side information, where a
    // decoder looks for it whether or not a checksum follows the frame header, and only in a frame whose side
    // information is empty (past its first two bytes, which may be the checksum); its flags' lowest bit says a
    // frame count follows them.
    const size_t sideInformation = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const size_t header = 4 + sideInformation;
    if (length < header + 12 || size - at < header + 12) return 0;
    for (size_t i = 6; i < header; ++i) {
        if (frame[i] != 0) return 0;
    }
    const unsigned char* xing = frame + header;
    if (memcmp(xing, "Xing", 4) != 0 && memcmp(xing, "Info", 4) != 0) return 0;
    if ((ReadBigEndian32(xing + 4) & 1) == 0) return 0;
    const int samplesPerFrame = version == 3 ? 1152 : 576;
    return static_cast<double>(ReadBigEndian32(xing + 8)) * samplesPerFrame / rate;
}
