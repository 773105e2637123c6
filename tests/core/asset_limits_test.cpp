// What the loaders read from a file's bytes before any decoder sees them: a JPEG stream's declared size and
// scans, walked as a decoder walks its markers, and the length an MP3's Xing or Info header claims.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/asset_limits.h"
#include "crafted_files.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Puts the parts one after another in the order given; an empty part adds nothing. The offsets
// that tests count on are therefore the sums of the parts' sizes.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A segment: its marker, then its two-byte length (which counts itself) and its contents.
Bytes Segment(unsigned char code, const Bytes& contents) {
    // The length is written high byte first and is two more than the contents: the six bytes of
    // kScan give 00 08. It has 16 bits, so contents of more than 65533 bytes would wrap it.
    const size_t length = contents.size() + 2;
    Bytes segment = {0xFF, code, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    segment.insert(segment.end(), contents.begin(), contents.end());
    return segment;
}

// The start and end markers are two bare bytes with no length after them, so they are not built
// with Segment.
const Bytes kStart = {0xFF, 0xD8};
const Bytes kEnd = {0xFF, 0xD9};
// A baseline frame header of 600 x 400 (0x258 x 0x190), one component.
const Bytes kFrame = Segment(0xC0, {8, 0x01, 0x90, 0x02, 0x58, 1, 1, 0x11, 0});
// A scan header for one component, coefficients 0 to 63: ten bytes with its marker and length. It
// brings no entropy-coded data, so a case that needs some adds it after the header.
const Bytes kScan = Segment(0xDA, {1, 1, 0, 0, 63, 0});

// Checks the walk by two results: how many scans it met, and whether it stopped at an end marker
// or ran out of bytes. The streams hold bytes that look like markers where a decoder would not
// take them for such, and real markers where a careless walk would skip them.
TEST(JpegOutline, ScansAreCountedAsADecoderMeetsThemUpToTheEndMarker) {
    struct Case {
        const char* what;
        Bytes stream;
        int scans;
        bool ended;  // at its end-of-image marker
    };
    // In the reserved-marker case, 00 0C taken as a length would be 12: the two length bytes and
    // the ten bytes of kScan. The second scan would vanish and the count be 1, not 2. A segment
    // whose length runs past the end (0x1000 with two bytes left) stops the walk without an end,
    // while a length below 2 is ignored and the walk goes on to the next marker.
    const Case cases[] = {
        {"no bytes", {}, 0, false},
        {"not JPEG", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xDA, 0, 2}, 0, false},
        {"the start marker alone", kStart, 0, false},
        {"one scan", Join({kStart, kFrame, kScan, {1, 2, 3}, kEnd}), 1, true},
        {"three scans", Join({kStart, kFrame, kScan, {1}, kScan, {2}, kScan, {3}, kEnd}), 3, true},
        {"a stuffed 0xFF before bytes that would be a scan's marker, or a length hiding the next scan",
         Join({kStart, kFrame, kScan, {0xFF, 0x00, 0xDA, 0x00, 0x0C}, kScan, kEnd}), 2, true},
        {"restart markers in the entropy-coded data",
         Join({kStart, kFrame, kScan, {5, 0xFF, 0xD0, 6, 0xFF, 0xD7, 7}, kScan, kEnd}), 2, true},
        {"fill bytes before a marker", Join({kStart, kFrame, kScan, {9, 0xFF, 0xFF, 0xFF}, kScan, kEnd}), 2, true},
        {"a scan's marker inside a comment, skipped with it",
         Join({kStart, Segment(0xFE, {0xFF, 0xDA, 0x00, 0x02}), kFrame, kScan, kEnd}), 1, true},
        {"stray bytes between segments", Join({kStart, {1, 2, 3}, kFrame, {4}, kScan, kEnd}), 1, true},
        {"scans after the end marker", Join({kStart, kFrame, kScan, kEnd, kScan, kScan}), 1, true},
        {"a segment running past the end", Join({kStart, kFrame, kScan, {0xFF, 0xFE, 0x10, 0x00, 1, 2}}), 1, false},
        {"a length too short to count itself, read as none",
         Join({kStart, kFrame, kScan, {0xFF, 0xFE, 0x00, 0x01}, kScan, kEnd}), 2, true},
        {"cut after a marker's code", Join({kStart, kFrame, kScan, {0xFF, 0xDA}}), 2, false},
        {"cut inside the entropy-coded data", Join({kStart, kFrame, kScan, {1, 2, 0xFF, 0x00, 3}}), 1, false},
        {"an end marker's bytes inside a comment", Join({kStart, kFrame, Segment(0xFE, {0xFF, 0xD9}), kScan}), 1,
         false},
        {"a reserved marker in the entropy-coded data, with no length: what follows would hide the next scan",
         Join({kStart, kFrame, kScan, {0xFF, 0x50, 0x00, 0x0C}, kScan, kEnd}), 2, true},
        {"reserved markers between segments", Join({kStart, {0xFF, 0x02}, kFrame, {0xFF, 0xBF, 0x00}, kScan, kEnd}), 1,
         true},
        {"20000 empty scans, each with a reserved marker",
         MakeEmptyScansJpeg(64, 64, 20000, ScanData::kReservedMarker), 20000, true},
        {"20 empty scans", MakeEmptyScansJpeg(64, 64, 20), 20, true},
        {"the limit's 100", MakeEmptyScansJpeg(64, 64, 100), 100, true},
        {"one past it", MakeEmptyScansJpeg(64, 64, 101), 101, true},
        {"5000", MakeEmptyScansJpeg(2048, 2048, 5000), 5000, true},
    };
    for (const Case& c : cases) {
        // The trace puts the case's text into any failure below, which would otherwise show the
        // same source line for every case.
        SCOPED_TRACE(c.what);
        // For the case with no bytes the size is 0 and the pointer may be null, so the reader has
        // to look at the size before it touches the first byte.
        const JpegOutline outline = ReadJpegOutline(c.stream.data(), c.stream.size());
        EXPECT_EQ(outline.scans, c.scans);
        EXPECT_EQ(outline.ended, c.ended);
    }
}

// A reserved marker does not stop the walk of the outline; it is noted there and refused later by
// CheckJpegMarkers. The two are tested together so that the noted value and the verdict cannot
// drift apart.
TEST(JpegOutline, AReservedMarkerOutsideSegmentsIsNotedAndRefused) {
    struct Case {
        const char* what;
        Bytes stream;
        // 0 can stand for none because 0xFF followed by 0x00 is a stuffed data byte and not a
        // marker.
        unsigned char marker;  // the first reserved marker met, or 0
    };
    // The reserved codes run from 0x02 to 0xBF, and both ends are tried. The first case holds
    // their neighbours that must pass: a stuffed byte, a restart marker (0xD0) and 0x01. Where two
    // are met the earlier is kept, 0x7F before 0x50, and what a comment holds or what follows the
    // end marker does not count.
    const Case cases[] = {
        {"none", Join({kStart, kFrame, kScan, {1, 0xFF, 0x00, 0xFF, 0xD0, 0xFF, 0x01}, kEnd}), 0},
        {"in the entropy-coded data", Join({kStart, kFrame, kScan, {0xFF, 0x50, 0xFE, 0xFE}, kEnd}), 0x50},
        {"the lowest, between segments", Join({kStart, {0xFF, 0x02}, kFrame, kScan, kEnd}), 0x02},
        {"the highest, after fill bytes", Join({kStart, kFrame, kScan, {0xFF, 0xFF, 0xBF}, kEnd}), 0xBF},
        {"the first of two", Join({kStart, kFrame, kScan, {0xFF, 0x7F, 0xFF, 0x50}, kEnd}), 0x7F},
        {"inside a comment, skipped with it", Join({kStart, Segment(0xFE, {0xFF, 0x50}), kFrame, kScan, kEnd}), 0},
        {"after the end marker", Join({kStart, kFrame, kScan, kEnd, {0xFF, 0x50}}), 0},
        {"a stuffed 0xFF before the byte", Join({kStart, kFrame, kScan, {0xFF, 0x00, 0x50}, kEnd}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JpegOutline outline = ReadJpegOutline(c.stream.data(), c.stream.size());
        EXPECT_EQ(outline.reservedMarker, c.marker);
        char reason[128] = "";
        // The check returns true when the stream may go on to a decoder, so it has to be true
        // exactly where no marker was noted.
        EXPECT_EQ(CheckJpegMarkers(outline, reason, sizeof reason), c.marker == 0);
        // The wording is compared for one marker value; for the others the refusal alone is
        // tested.
        if (c.marker == 0x50) {
            EXPECT_STREQ(reason, "it has a reserved marker (0xFF50), which decoders read differently");
        }
    }
}

// A size of 0 x 0 means that no usable frame header came before the first scan. A frame header
// stores its height before its width, so kFrame's 01 90 02 58 has to come out as width 600 and
// height 400, not the other way round.
TEST(JpegOutline, TheSizeIsTheFirstFrameHeadersBeforeAnyScan) {
    struct Case {
        const char* what;
        Bytes stream;
        unsigned width, height;
    };
    // The codes of DHT (0xC4) and DAC (0xCC) lie among those of the frame headers. Taken for one,
    // the DHT segment here would declare 65535 x 65535, because its 0xFF bytes stand where the
    // height and width would. In the header cut short, a length of 4 leaves room for the precision
    // and one byte of the height, so no size can be read from it.
    const Case cases[] = {
        {"baseline", Join({kStart, kFrame, kScan, kEnd}), 600, 400},
        {"progressive, crafted", MakeEmptyScansJpeg(4097, 4096, 1), 4097, 4096},
        {"the largest a header can declare", MakeEmptyScansJpeg(65535, 65535, 1), 65535, 65535},
        {"not the tables' markers (DHT, DAC)",
         Join({kStart, Segment(0xC4, {0, 0xFF, 0xFF, 0xFF, 0xFF}), Segment(0xCC, {0, 0xFF, 0xFF, 0xFF}), kFrame,
               kScan, kEnd}),
         600, 400},
        {"no frame header", Join({kStart, kScan, kEnd}), 0, 0},
        {"a frame header after a scan is not the picture's", Join({kStart, kScan, kFrame, kEnd}), 0, 0},
        {"a frame header cut short", Join({kStart, {0xFF, 0xC2, 0x00, 0x04, 8, 1}}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JpegOutline outline = ReadJpegOutline(c.stream.data(), c.stream.size());
        EXPECT_EQ(outline.width, c.width);
        EXPECT_EQ(outline.height, c.height);
    }
}

// A cut stream that has reached a scan gets the two bytes of an end marker; the other streams are
// handed on as they came. Whole therefore means left alone and not that an end marker is present:
// the third case has none.
TEST(JpegOutline, AStreamCutShortInAScanIsGivenItsEndMarkerAndNoOtherIs) {
    struct Case {
        const char* what;
        Bytes stream;
        JpegEnd end;
    };
    const Case cases[] = {
        {"whole", Join({kStart, kFrame, kScan, {1, 2, 3}, kEnd}), JpegEnd::Whole},
        {"cut short in its scan", Join({kStart, kFrame, kScan, {1, 2, 3}}), JpegEnd::Ended},
        {"cut short before any scan: nothing for a decoder to show", Join({kStart, kFrame}), JpegEnd::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call takes the addresses of bytes and size because it can put another stream in
        // their place. The buffer passed with them has to live until the last check that reads
        // through bytes.
        const unsigned char* bytes = c.stream.data();
        size_t size = c.stream.size();
        Bytes ended;
        char reason[128] = "";
        EXPECT_EQ(EndJpegCutShort(ReadJpegOutline(bytes, size), &bytes, &size, &ended, reason, sizeof reason), c.end);
        const Bytes handed(bytes, bytes + size);
        // The cut case is 28 bytes long: 2 for the start, 13 for the frame header, 10 for the scan
        // header and 3 of data. It has to be handed on as those same bytes with FF D9 after them,
        // 30 in all.
        EXPECT_EQ(handed, c.end == JpegEnd::Ended ? Join({c.stream, kEnd}) : c.stream);
        // Reads the handed bytes again, to show that the added marker is found by the same walk
        // that missed it before.
        EXPECT_TRUE(ReadJpegOutline(bytes, size).ended || c.end == JpegEnd::Whole);
    }
}

// The start of an MP3 stream: a first frame of `bytes` bytes, zeros but for its header and a Xing or Info
// header at `at` with the given flags and frame count, then the next frame's header (`next`, the first's when
// empty) and zeros.
Bytes FirstFrame(std::initializer_list<unsigned char> header, size_t bytes, size_t at, const char* name,
                 unsigned flags, unsigned frames, Bytes next = {}) {
    Bytes frame(header);
    // The resize fills with zeros, which leaves the side information between the header and the
    // Xing header empty, as the reader requires. The frame has to reach at least 12 bytes past
    // `at`, for the name, the flags and the count.
    frame.resize(bytes);
    memcpy(frame.data() + at, name, 4);
    for (int byte = 0; byte < 4; ++byte) {
        // Flags and count are written high byte first: 441 frames become 00 00 01 B9.
        frame[at + 4 + byte] = static_cast<unsigned char>(flags >> (24 - 8 * byte));
        frame[at + 8 + byte] = static_cast<unsigned char>(frames >> (24 - 8 * byte));
    }
    if (next.empty()) next = header;
    // The next header lands exactly `bytes` bytes in. A caller that passes a length other than the
    // one the first header works out to, such as 421 for a frame of 417, puts it where the reader
    // does not look.
    frame.insert(frame.end(), next.begin(), next.end());
    frame.resize(frame.size() + 100);
    return frame;
}

// The bytes with some of them set: (offset, value).
Bytes Poke(Bytes bytes, std::initializer_list<std::pair<size_t, unsigned char>> values) {
    // Works on a copy, so a stream shared by several cases stays as it was. The offsets are not
    // checked and have to lie inside the bytes.
    for (const auto& value : values) bytes[value.first] = value.second;
    return bytes;
}

// An ID3v2 tag of `size` bytes after its header, with a footer where asked.
Bytes Id3Tag(size_t size, bool footer) {
    // The size is stored seven bits to a byte: 300 is 2 x 128 + 44, written 00 00 02 2C. It leaves
    // out the ten-byte header and the ten-byte footer, so a tag of size 5 with a footer takes up
    // 25 bytes, and a reader that forgot the footer would look for the first frame ten bytes too
    // early.
    Bytes tag = {'I', 'D', '3', 4, 0, static_cast<unsigned char>(footer ? 0x10 : 0),
                 static_cast<unsigned char>(size >> 21 & 0x7F), static_cast<unsigned char>(size >> 14 & 0x7F),
                 static_cast<unsigned char>(size >> 7 & 0x7F), static_cast<unsigned char>(size & 0x7F)};
    tag.resize(10 + size + (footer ? 10 : 0), 0);
    return tag;
}

// What libmpg123 reckons `frames` frames of `samplesPerFrame` samples at `rate` Hz last: less its decoder's
// delay of 529 samples and the `leftOut` samples a LAME tag leaves out.
double Reckoned(double frames, int samplesPerFrame, int rate, int leftOut = 0) {
    // The product is taken in double because the largest count, 4294967295 frames, would overflow
    // an int. For 441 frames of 1152 samples at 44100 Hz it is (508032 - 529) / 44100, about 11.51
    // seconds.
    return (frames * samplesPerFrame - 529 - leftOut) / rate;
}

// The claim counts only when several things hold together: the Xing or Info name stands right
// after an empty side information, its flags say a count follows, and a fitting next frame begins
// where the first ends. Each case that expects 0 breaks one of these or cuts the stream before it
// can be seen.
TEST(Mp3Claim, IsTheXingOrInfoFrameCountWhereTheNextFrameFollows) {
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: joint stereo (its side information 32 bytes) and mono (17).
    const std::initializer_list<unsigned char> stereo = {0xFF, 0xFB, 0x90, 0x64};
    // With the four-byte header in front, the Xing header of a mono frame starts at 21 and that of
    // a stereo one at 36.
    const std::initializer_list<unsigned char> mono = {0xFF, 0xFB, 0x90, 0xC4};
    // A bit rate index of 0 means free format: the header does not give the frame's length, so it
    // has to be found from the next header like it.
    const std::initializer_list<unsigned char> freeFormat = {0xFF, 0xFB, 0x00, 0x64};
    // The tag is 310 bytes long; a case below keeps 100 of them, so that its size points past the
    // end of the file.
    const Bytes tag = Id3Tag(300, false);
    const Bytes crafted = MakeSilentMp3(2, 9000);
    // Cut in two ways below: after 46 bytes, which leaves two of the count's four bytes, and after
    // 420, which leaves three of the next header's four.
    const Bytes xing = FirstFrame(stereo, 417, 36, "Xing", 1, 441);
    struct Case {
        const char* what;
        Bytes stream;
        // 0 means that no claim is made.
        double seconds;
    };
    // The first case claims 9000 frames, about 648 seconds, for a stream of 100, about 7 seconds:
    // the claim is returned as it stands and not held against the stream's length. The next frame
    // may differ in bit rate or between stereo and joint stereo, but not in version, sample rate
    // or mono against stereo. A checksum does not move the place of the Xing header, so its two
    // bytes, 4 and 5, may be filled, while 6 and 35, inside the side information, may not.
    const Case cases[] = {
        {"the crafted stream's claim", MakeSilentMp3(100, 9000), Reckoned(9000, 576, 8000)},
        {"a claim as long as the stream", MakeSilentMp3(100, 100), Reckoned(100, 576, 8000)},
        {"Info, stereo at 44.1 kHz", FirstFrame(stereo, 417, 36, "Info", 0x0F, 44100), Reckoned(44100, 1152, 44100)},
        {"Xing, mono at 44.1 kHz", FirstFrame(mono, 417, 21, "Xing", 0x01, 441), Reckoned(441, 1152, 44100)},
        {"MPEG-2 at 22.05 kHz, stereo", FirstFrame({0xFF, 0xF3, 0x90, 0x64}, 261, 21, "Xing", 1, 22050),
         Reckoned(22050, 576, 22050)},
        {"the reserved version, read as MPEG-2.5 (11.025 kHz, 80 kbit/s)",
         FirstFrame({0xFF, 0xEB, 0x90, 0x64}, 522, 21, "Xing", 1, 441), Reckoned(441, 576, 11025)},
        {"with a checksum after the header, not counted", FirstFrame({0xFF, 0xFA, 0x90, 0x64}, 417, 36, "Xing", 1, 441),
         Reckoned(441, 1152, 44100)},
        {"with a checksum, the Xing header after it", FirstFrame({0xFF, 0xFA, 0x90, 0x64}, 417, 38, "Xing", 1, 441), 0},
        {"past an ID3v2 tag", Join({Id3Tag(300, false), FirstFrame(stereo, 417, 36, "Xing", 1, 441)}),
         Reckoned(441, 1152, 44100)},
        {"past an ID3v2 tag with a footer", Join({Id3Tag(5, true), FirstFrame(stereo, 417, 36, "Info", 1, 441)}),
         Reckoned(441, 1152, 44100)},
        {"the largest count", FirstFrame(stereo, 417, 36, "Xing", 1, 0xFFFFFFFF), Reckoned(4294967295.0, 1152, 44100)},
        {"the next frame at another bit rate", FirstFrame(stereo, 417, 36, "Xing", 1, 441, {0xFF, 0xFB, 0x50, 0x64}),
         Reckoned(441, 1152, 44100)},
        {"the next frame in stereo after joint stereo",
         FirstFrame(stereo, 417, 36, "Xing", 1, 441, {0xFF, 0xFB, 0x90, 0x04}), Reckoned(441, 1152, 44100)},
        {"a padded first frame", FirstFrame({0xFF, 0xFB, 0x92, 0x64}, 418, 36, "Xing", 1, 441),
         Reckoned(441, 1152, 44100)},
        {"a free-format first frame, as long as the next header like it is far",
         FirstFrame(freeFormat, 417, 36, "Xing", 1, 441), Reckoned(441, 1152, 44100)},
        {"a free-format first frame followed by no header like it",
         FirstFrame(freeFormat, 417, 36, "Xing", 1, 441, {0xFF, 0xFB, 0x00, 0x04}), 0},
        {"the crafted stream's one frame alone", Bytes(crafted.begin(), crafted.begin() + 72), 0},
        {"the next frame not where the first ends", FirstFrame(stereo, 421, 36, "Xing", 1, 441), 0},
        {"the next frame in stereo after mono", FirstFrame(mono, 417, 21, "Xing", 1, 441, {0xFF, 0xFB, 0x90, 0x64}), 0},
        {"the next frame at another rate", FirstFrame(stereo, 417, 36, "Xing", 1, 441, {0xFF, 0xFB, 0x94, 0x64}), 0},
        {"the next frame of another version", FirstFrame(stereo, 417, 36, "Xing", 1, 441, {0xFF, 0xF3, 0x90, 0x64}), 0},
        {"the next frame's bit rate reserved", FirstFrame(stereo, 417, 36, "Xing", 1, 441, {0xFF, 0xFB, 0xF0, 0x64}),
         0},
        {"the side information's first two bytes not empty (a checksum)",
         Poke(FirstFrame(stereo, 417, 36, "Xing", 1, 441), {{4, 0x12}, {5, 0x34}}), Reckoned(441, 1152, 44100)},
        {"the side information not empty past them", Poke(FirstFrame(stereo, 417, 36, "Xing", 1, 441), {{6, 1}}), 0},
        {"its last byte not empty", Poke(FirstFrame(stereo, 417, 36, "Xing", 1, 441), {{35, 1}}), 0},
        {"no frame count in the flags", FirstFrame(stereo, 417, 36, "Xing", 0x0E, 441), 0},
        {"no Xing header where the side information ends", FirstFrame(stereo, 417, 21, "Xing", 1, 441), 0},
        {"another name", FirstFrame(stereo, 417, 36, "VBRX", 1, 441), 0},
        {"no frame after the tag", Join({Id3Tag(300, false), {'x', 'y', 'z', 'w'}}), 0},
        {"a tag claiming more than the file", Bytes(tag.begin(), tag.begin() + 100), 0},
        {"a reserved rate", FirstFrame({0xFF, 0xFB, 0x9C, 0x64}, 417, 36, "Xing", 1, 441), 0},
        {"cut inside the Xing header", Bytes(xing.begin(), xing.begin() + 36 + 10), 0},
        {"cut inside the next frame's header", Bytes(xing.begin(), xing.begin() + 417 + 3), 0},
        {"not MP3", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, 0},
        {"no bytes", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares within a few units in the last place, so the reader's arithmetic may be ordered
        // differently from Reckoned but may not round to whole seconds or to float.
        EXPECT_DOUBLE_EQ(ReadMp3ClaimedSeconds(c.stream.data(), c.stream.size()), c.seconds);
    }
}

// A LAME tag at `at` in the frame: a name, and 21 bytes on the encoder's delay and padding, 12 bits each.
Bytes WithLameTag(Bytes frame, size_t at, unsigned delay, unsigned padding, unsigned char name = 'L') {
    // Any first byte but 0 makes the reader take the tag as present. Both values have to fit 12
    // bits, at most 4095, and share the middle byte: a delay of 576 (0x240) and a padding of 1000
    // (0x3E8) are written 24 03 E8.
    frame[at] = name;
    frame[at + 21] = static_cast<unsigned char>(delay >> 4);
    frame[at + 22] = static_cast<unsigned char>((delay & 0x0F) << 4 | padding >> 8);
    frame[at + 23] = static_cast<unsigned char>(padding);
    return frame;
}

// `count` frames of 417 bytes, zeros but for the header, then the header of one more.
Bytes Frames(std::initializer_list<unsigned char> header, int count, std::initializer_list<unsigned char> last) {
    Bytes frames;
    for (int i = 0; i < count; ++i) {
        frames.insert(frames.end(), header.begin(), header.end());
        // 413 zeros and the four bytes of the header make the 417 bytes of a frame, so each header
        // stands where the frame before it ends. With an empty `last` the stream has no header
        // after the final frame.
        frames.resize(frames.size() + 413);
    }
    frames.insert(frames.end(), last.begin(), last.end());
    return frames;
}

// The delays shorten the claim and also decide which frame is the first one played, and so which
// one has to match the first frame's format. The cases move one of the two at a time.
TEST(Mp3Claim, LeavesOutTheDelaysOfALameTagAsLibmpg123Does) {
    const std::initializer_list<unsigned char> stereo = {0xFF, 0xFB, 0x90, 0x64};
    // The same bit rate index and sample rate index as the stereo header, but layer I, so a reader
    // that compared the rates alone would let it pass.
    const std::initializer_list<unsigned char> layer1 = {0xFF, 0xFF, 0x90, 0x00};
    // MPEG-1 layer III, 48 kbit/s, 44.1 kHz, mono: 156 bytes, 157 padded. With a table of contents the LAME tag
    // begins 133 bytes in, and its delays end 24 bytes after that.
    const Bytes unpadded = FirstFrame({0xFF, 0xFB, 0x30, 0xC4}, 156, 21, "Xing", 5, 441);
    // One byte longer than the frame above: the third delay byte, at 133 + 23 = 156, is here the
    // frame's last, while in the shorter one that place already belongs to the next header.
    const Bytes padded = FirstFrame({0xFF, 0xFB, 0x32, 0xC4}, 157, 21, "Xing", 5, 441);
    struct Case {
        const char* what;
        Bytes stream;
        double seconds;
    };
    // Of the padding, only what exceeds 529 is left out: 1000 gives 471, and 529 gives nothing.
    // The tag starts at 48 when just the count follows the flags, 36 + 12, and at 156 when the
    // byte count (4), the table of contents (100) and the quality (4) follow too. A delay of 623
    // with the decoder's 529 is 1152, exactly one frame, so the next frame is passed over; with
    // 622 it is still played. In the last case 3 frames are 3456 samples, fewer than 529 + 4095,
    // and the claim is none rather than negative.
    const Case cases[] = {
        {"the encoder's delay, and its padding past 529 samples",
         WithLameTag(FirstFrame(stereo, 417, 36, "Info", 1, 441), 48, 576, 1000),
         Reckoned(441, 1152, 44100, 576 + 471)},
        {"padding of 529 samples or fewer left in",
         WithLameTag(FirstFrame(stereo, 417, 36, "Info", 1, 441), 48, 576, 529), Reckoned(441, 1152, 44100, 576)},
        // 4624 samples of delays: the first four frames after the header's are not played.
        {"after the byte count, table of contents and quality the flags say follow",
         WithLameTag(FirstFrame(stereo, 417, 36, "Info", 0x0F, 441, Frames(stereo, 4, stereo)), 156, 4095, 4095),
         Reckoned(441, 1152, 44100, 4095 + 3566)},
        // libmpg123 reckons the claim in the first frame it plays. 529 + 623 samples of delays: the one after the
        // next.
        {"delays filling the next frame, the one after it in the same format",
         WithLameTag(FirstFrame(stereo, 417, 36, "Info", 1, 441, Frames(stereo, 1, stereo)), 48, 623, 0),
         Reckoned(441, 1152, 44100, 623)},
        {"the one after it of layer I",
         WithLameTag(FirstFrame(stereo, 417, 36, "Info", 1, 441, Frames(stereo, 1, layer1)), 48, 623, 0), 0},
        {"delays not filling it, the one after it of layer I",
         WithLameTag(FirstFrame(stereo, 417, 36, "Info", 1, 441, Frames(stereo, 1, layer1)), 48, 622, 0),
         Reckoned(441, 1152, 44100, 622)},
        {"no frame where the next ends",
         WithLameTag(FirstFrame(stereo, 417, 36, "Info", 1, 441, Frames(stereo, 1, {})), 48, 623, 0), 0},
        {"not read where its first byte is 0",
         WithLameTag(FirstFrame(stereo, 417, 36, "Info", 1, 441), 48, 576, 1000, 0), Reckoned(441, 1152, 44100)},
        {"not read where its delays would end past the frame (the next header's first byte)",
         Poke(unpadded, {{133, 'L'}, {154, 0x24}, {155, 0x03}}), Reckoned(441, 1152, 44100)},
        {"read where they end with the frame", WithLameTag(padded, 133, 576, 0), Reckoned(441, 1152, 44100, 576)},
        {"delays longer than the claim: none", WithLameTag(FirstFrame(stereo, 417, 36, "Info", 1, 3), 48, 4095, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(ReadMp3ClaimedSeconds(c.stream.data(), c.stream.size()), c.seconds);
    }
}

// libmpg123 reckons the claim in the format of the first frame it decodes: the next one, or, where that is a
// free-format frame whose length it cannot find, whichever it finds further on, in any format.
TEST(Mp3Claim, IsNoneWhereTheNextFrameIsAFreeFormatOneOfNoLengthToBeFound) {
    const std::initializer_list<unsigned char> stereo = {0xFF, 0xFB, 0x90, 0x64};
    const Bytes freeFormat = {0xFF, 0xFB, 0x00, 0x64};
    // The next frame free-format: its length is up to the first free-format header like it (its checksum and
    // padding aside), if the side information fits.
    const Bytes followed = FirstFrame(stereo, 417, 36, "Xing", 1, 441, freeFormat);
    // Where the next frame's header starts in `followed`; the offsets given to withHeader count
    // from here.
    const size_t next = 417;
    // Layer I, 48 kHz, 288 kbit/s, stereo: 288 bytes.
    Bytes layer1 = {0xFF, 0xFF, 0x94, 0x00};
    layer1.resize(288);
    Bytes layer1s;
    // A run of frames lying end to end gives a decoder that searches on something it can lock on
    // to, in a format unlike the first frame's.
    for (int i = 0; i < 20; ++i) layer1s.insert(layer1s.end(), layer1.begin(), layer1.end());
    struct Case {
        const char* what;
        Bytes stream;
        double seconds;
    };
    // The stream with a header at `at` bytes past the next frame's.
    auto withHeader = [&](size_t at, std::initializer_list<unsigned char> header) {
        // Starts from a fresh copy each time, so the headers placed for one case do not show up in
        // the next. The 100 zeros that FirstFrame adds at the end leave room for a header at 35 or
        // 36.
        Bytes stream = followed;
        size_t i = next + at;
        for (unsigned char byte : header) stream[i++] = byte;
        return stream;
    };
    // The header and side information of the free-format frame take 4 + 32 bytes, so 36 is the
    // first place where the following header may stand and 35 is one too early. The header that is
    // accepted differs in its checksum, padding and mode extension bits. One with a bit rate, in
    // mono or in plain stereo is not like it, which leaves the frame's length unknown and the
    // claim at 0.
    const Case cases[] = {
        {"a header like it after the next frame's side information", withHeader(36, {0xFF, 0xFA, 0x02, 0x74}),
         Reckoned(441, 1152, 44100)},
        {"none", followed, 0},
        {"a header like it too close for the side information", withHeader(35, {0xFF, 0xFB, 0x00, 0x64}), 0},
        {"a header at a bit rate", withHeader(36, {0xFF, 0xFB, 0x10, 0x64}), 0},
        {"a header in mono", withHeader(36, {0xFF, 0xFB, 0x00, 0xE4}), 0},
        {"a header in stereo after joint stereo", withHeader(36, {0xFF, 0xFB, 0x00, 0x24}), 0},
        // The fuzzer's find (tests/fixtures/sound/format-change.mp3): libmpg123 reckons 65535 frames of layer I
        // at 48 kHz, 524 s, where the first frame's format would make them 1712 s.
        {"layer I frames at 48 kHz further on",
         Join({FirstFrame(stereo, 417, 36, "Info", 1, 65535, freeFormat), layer1s}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A claim that cannot be tied to the format of the frame played first has to come out as
        // 0, not as a figure in the first frame's format.
        EXPECT_DOUBLE_EQ(ReadMp3ClaimedSeconds(c.stream.data(), c.stream.size()), c.seconds);
    }
}

}  // namespace
