// The largest picture a file may declare, the size and scans a JPEG stream declares, the one format a sound
// file may be in and the length an MP3's header claims, told from the bytes alone. Depends on nothing but the
// C++ library.
#include "core/asset_limits.h"

#include <cstdio>
#include <cstring>
#include <new>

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

namespace {
// An MPEG layer III frame header, read as libmpg123 reads one.
struct Layer3Header {
    bool mpeg1 = false;  // else MPEG-2 or 2.5 (the reserved version read as 2.5), half the samples a frame
    int rate = 0;
    int bitrateIndex = 0;  // 0: free format, a frame whose length no table gives
    bool padded = false;
    bool mono = false;
};

// The samples libmpg123 leaves out of a claimed length at its start, its decoder's delay (after the encoder's
// delay, where a LAME tag gives one); at the end, it leaves out the encoder's padding past as many samples.
constexpr long long kDecoderDelay = 529;
// The farthest libmpg123 looks for the header after a free-format frame to learn its length.
constexpr size_t kMaxFreeFormatLength = 3460;
}  // namespace

// The layer III header at bytes (4 of them), checked as libmpg123 checks a header: a layer III sync, a rate
// and a bit rate index that are not reserved (the reserved version is MPEG-2.5 to it).
static bool ReadLayer3Header(const unsigned char* bytes, Layer3Header* header) {
    if (bytes[0] != 0xFF || (bytes[1] & 0xE6) != 0xE2) return false;
    const int version = (bytes[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0 and 1: MPEG-2.5
    const int rateIndex = (bytes[2] >> 2) & 3;
    header->bitrateIndex = bytes[2] >> 4;
    if (rateIndex == 3 || header->bitrateIndex == 15) return false;
    const int kMpeg1Rates[3] = {44100, 48000, 32000};
    header->mpeg1 = version == 3;
    header->rate = kMpeg1Rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    header->padded = (bytes[2] >> 1) & 1;
    header->mono = (bytes[3] >> 6) == 3;
    return true;
}

// The bytes of side information after a header (and its checksum, if any).
static size_t SideInformationBytes(const Layer3Header& header) {
    return header.mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
}

// The length of the free-format frame at frame (left bytes from there on), as libmpg123 learns it from the
// first free-format header after it of the same version, rate and channel mode (its checksum, padding and the
// rest aside), within kMaxFreeFormatLength bytes; 0 where there is none.
static size_t FindFreeFormatLength(const unsigned char* frame, size_t left) {
    // Its first four bytes after the header are passed over.
    for (size_t length = 5; length <= kMaxFreeFormatLength && length + 4 <= left; ++length) {
        const unsigned char* next = frame + length;
        if (next[0] == 0xFF && (next[1] & 0xFE) == (frame[1] & 0xFE) && (next[2] & 0xFC) == (frame[2] & 0xFC) &&
            (next[3] & 0xC0) == (frame[3] & 0xC0))
            return length;
    }
    return 0;
}

// The length of the frame at frame (left bytes from there on), as libmpg123 reads it: from its bit rate, or,
// free-format, the length it learnt of the first free-format frame (less its padding, in *freeFormatLength,
// kept for every free-format frame after it); 0 where it learns none, or one with no room for the side
// information, where libmpg123 looks further for a frame.
static size_t ReadLayer3FrameLength(const unsigned char* frame, size_t left, const Layer3Header& header,
                                    size_t* freeFormatLength) {
    if (header.bitrateIndex != 0) {
        const int kMpeg1Kilobits[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        const int kMpeg2Kilobits[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        const int kilobits = header.mpeg1 ? kMpeg1Kilobits[header.bitrateIndex] : kMpeg2Kilobits[header.bitrateIndex];
        return static_cast<size_t>((header.mpeg1 ? 144000 : 72000) * kilobits / header.rate + header.padded);
    }
    if (*freeFormatLength == 0) {
        const size_t found = FindFreeFormatLength(frame, left);
        if (found == 0) return 0;
        *freeFormatLength = found - header.padded;
    }
    const size_t length = *freeFormatLength + header.padded;
    return length - 4 >= SideInformationBytes(header) ? length : 0;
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
    const size_t left = size - at;
    Layer3Header header;
    if (!ReadLayer3Header(frame, &header)) return 0;  // no MPEG layer III frame header there
    // A decoder believes the first frame only where the next one follows it at once, in the same format (the
    // same version, layer and rate, both mono or neither; its bit rate may differ).
    size_t freeFormatLength = 0;
    const size_t length = ReadLayer3FrameLength(frame, left, header, &freeFormatLength);
    if (length == 0 || left < length + 4) return 0;
    const unsigned char* next = frame + length;
    Layer3Header nextHeader;
    if (!ReadLayer3Header(next, &nextHeader) || (next[1] & 0xFE) != (frame[1] & 0xFE) ||
        (next[2] & 0x0C) != (frame[2] & 0x0C) || nextHeader.mono != header.mono)
        return 0;
    // The Xing (or, for a constant bit rate, Info) header follows the frame's side information, where a
    // decoder looks for it whether or not a checksum follows the frame header, and only in a frame whose side
    // information is empty (past its first two bytes, which may be the checksum); its flags' lowest bit says a
    // frame count follows them.
    const size_t xingAt = 4 + SideInformationBytes(header);
    if (length < xingAt + 12) return 0;
    for (size_t i = 6; i < xingAt; ++i) {
        if (frame[i] != 0) return 0;
    }
    const unsigned char* xing = frame + xingAt;
    if (memcmp(xing, "Xing", 4) != 0 && memcmp(xing, "Info", 4) != 0) return 0;
    const unsigned long flags = ReadBigEndian32(xing + 4);
    if ((flags & 1) == 0) return 0;
    const long long samplesPerFrame = header.mpeg1 ? 1152 : 576;
    long long samples = static_cast<long long>(ReadBigEndian32(xing + 8)) * samplesPerFrame;
    // After the frame count and whatever else the flags say follows (a byte count, a table of contents, a
    // quality), a LAME tag, where its first byte is not 0 and the frame holds it up to the encoder's delay and
    // padding (12 bits each), which libmpg123 leaves out of the length, with its own delay.
    const size_t lameAt = xingAt + 12 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    long long delay = 0, padding = 0;
    if (lameAt + 24 <= length && frame[lameAt] != 0) {
        const unsigned char* delays = frame + lameAt + 21;
        delay = delays[0] << 4 | delays[1] >> 4;
        padding = (delays[1] & 0x0F) << 8 | delays[2];
    }
    // libmpg123 reckons the claim in the format of the first frame it plays: the next one, or, where the delays
    // fill whole frames, the one after those, each read where the one before it ends. Only where that one and
    // those before it are of the first frame's version, layer and rate (so as many samples a frame, at the same
    // rate) is the claim told here; elsewhere libmpg123 may reckon in another format, or look further for a
    // frame (after a header it cannot read, or a free-format frame it learns no length of) and reckon in
    // whatever format it finds.
    const long long skipped = (kDecoderDelay + delay) / samplesPerFrame;
    size_t played = length;
    for (long long frames = 0;; ++frames) {
        if (played > left || left - played < 4) return 0;
        const unsigned char* later = frame + played;
        Layer3Header laterHeader;
        if (!ReadLayer3Header(later, &laterHeader) || (later[1] & 0xFE) != (frame[1] & 0xFE) ||
            (later[2] & 0x0C) != (frame[2] & 0x0C))
            return 0;
        const size_t laterLength = ReadLayer3FrameLength(later, left - played, laterHeader, &freeFormatLength);
        if (laterLength == 0) return 0;
        if (frames == skipped) break;
        played += laterLength;
    }
    samples -= kDecoderDelay + delay + (padding > kDecoderDelay ? padding - kDecoderDelay : 0);
    return samples > 0 ? static_cast<double>(samples) / header.rate : 0;
}

JpegEnd EndJpegCutShort(const JpegOutline& outline, const unsigned char** bytes, size_t* size,
                        std::vector<unsigned char>* ended, char* reason, size_t reasonSize) {
    if (outline.scans == 0 || outline.ended) return JpegEnd::Whole;
    try {
        ended->resize(*size + 2);
    } catch (const std::bad_alloc&) {
        snprintf(reason, reasonSize, "there is not memory enough to read it");
        return JpegEnd::NoMemory;
    }
    memcpy(ended->data(), *bytes, *size);
    (*ended)[*size] = 0xFF;
    (*ended)[*size + 1] = 0xD9;
    *bytes = ended->data();
    *size = ended->size();
    return JpegEnd::Ended;
}
