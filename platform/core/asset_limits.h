// What the loaders accept from a user's files before any decoder sees them: sizes, lengths, scans and the one
// sound format. Portable C++ only.
#pragma once
#include <cstddef>
#include <vector>

// The largest picture or sound file read at all, far above anything the game has.
constexpr size_t kMaxAssetFileBytes = 64u << 20;
// Pictures declaring more pixels than this are refused before anything is allocated for them: 4096 x 4096,
// far beyond any background or sprite sheet of a 600 x 400 game, is 32 MiB decoded.
constexpr unsigned long long kMaxPicturePixels = 16ull << 20;
// Progressive pictures with more scans than this are refused: each scan is a pass over the whole picture, and
// an encoder writes about ten; a file of nothing but empty scans would keep a decoder busy for minutes.
constexpr int kMaxPictureScans = 100;
// A picture decoder calls this with the scans it has met, or a file's markers hold: false, with the reason in
// reason, for more than kMaxPictureScans.
bool CheckPictureScans(int scans, char* reason, size_t reasonSize);
// A picture decoder calls this with the size a file declares, before it decodes a pixel: false, with the
// reason in reason, for more than kMaxPicturePixels.
bool CheckDeclaredPictureSize(unsigned long width, unsigned long height, char* reason, size_t reasonSize);
// The longest sound decoded: ten minutes is 100 MiB of samples at 44.1 kHz stereo.
constexpr double kMaxSoundSeconds = 600.0;
// The most voices one sound may ask for; far more than any sound needs.
constexpr int kMaxVoices = 256;

// What the markers of a JPEG stream tell before anything of it is decoded: the size its frame header declares
// and the scans (SOS markers) it holds.
struct JpegOutline {
    unsigned width = 0;  // 0 x 0: no frame header before the first scan
    unsigned height = 0;
    int scans = 0;
    bool ended = false;  // its end-of-image marker was met: the stream is not cut short
    // The code of the first reserved marker met (0x02 to 0xBF), or 0. libjpeg reads one with no length: in a
    // scan with a restart interval it looks for the next marker from there, elsewhere it gives up. A decoder
    // that reads a length after it, as after every other marker, may find other segments and other scans.
    unsigned char reservedMarker = 0;
};
// The outline of the JPEG stream in bytes, walked as libjpeg meets its markers, whatever lies between them:
// from the start-of-image marker to the end-of-image marker, segments skipped by their lengths, entropy-coded
// data (with its stuffed bytes and restart markers), stray bytes and reserved markers passed over to the next
// marker. libjpeg reads no scan the walk does not count, and on a stream it reads to its end the same scans. A
// picture loader whose decoder cannot be stopped at kMaxPicturePixels or kMaxPictureScans reads it before
// handing the bytes over, and one whose decoder gives up on a stream cut short learns here that it is. A
// stream that does not begin as JPEG, or is cut short, tells what came before it ended: telling a damaged file
// is the decoder's work, not this walk's.
JpegOutline ReadJpegOutline(const unsigned char* bytes, size_t size);
// A picture loader whose decoder gives up on a stream cut short calls this with the stream's outline before
// decoding: where a scan began and the end-of-image marker is missing (a download broken off), the stream is
// copied into `ended` with the marker added, as libjpeg's memory source adds one, and bytes and size are
// pointed at the copy, so that the decoder fills what is missing rather than refusing the whole picture.
// Ended when it added the marker, Whole when the stream needs none, NoMemory (the reason in reason) when there
// is no memory for the copy.
enum class JpegEnd { Whole, Ended, NoMemory };
JpegEnd EndJpegCutShort(const JpegOutline& outline, const unsigned char** bytes, size_t* size,
                        std::vector<unsigned char>* ended, char* reason, size_t reasonSize);
// A picture loader whose decoder is not libjpeg calls this after CheckDeclaredPictureSize and CheckPictureScans
// with the outline: false, with the reason in reason, for a stream with a reserved marker, whose scans the walk
// cannot count for every decoder.
bool CheckJpegMarkers(const JpegOutline& outline, char* reason, size_t reasonSize);

// The sound loader calls this before decoding: true when the bytes begin as MP3 does (an ID3 tag or an MPEG
// layer III frame header). Nothing else reaches a decoder.
bool LooksLikeMp3(const unsigned char* bytes, size_t size);
// The length in seconds that an MP3's first frame claims for the whole stream, as libmpg123 reckons it: by the
// frame count of a Xing or Info header (past an ID3v2 tag, if any), where the next frame follows it as a
// decoder requires before it believes the first, less the delays a LAME tag gives and libmpg123's own. 0 when
// it claims none, and where libmpg123 may reckon the claim in another format than the first frame's: where
// the first frame it plays (the next, or the one after those the delays fill) is of another, or where it
// would look further on for that frame (after a header it cannot read, or a free-format frame it finds no
// length for). A sound loader whose decoder does not read that claim calls this, to refuse a sound claiming
// more than kMaxSoundSeconds before decoding it.
double ReadMp3ClaimedSeconds(const unsigned char* bytes, size_t size);
