// Writes the web build's text data with the Linux build's own Shift-JIS conversion (iconv, code page 932) and
// font (fontconfig and FreeType, made semi-bold by the core), so that the page converts and draws exactly as
// the Linux build does: the conversion table of every character code page 932 has, the glyph sheet of every
// character that table gives, and the references the web build's tests compare against.
// Usage: make_text_data OUT_FOLDER
//   shift_jis_table.inc     the table, as C++ initialisers for platform/web/shift_jis_table.cpp
//   glyphs.bin              the glyph sheet the page loads (see platform/web/glyph_sheet.cpp for its format)
//   shift_jis_reference.bin what DecodeShiftJisChar and ConvertShiftJisToUtf8 make of every two-byte string
//   glyph_reference.bin     each character's advance and pixels, and the game's texts, as DrawText draws them
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/draw_buffers.h"
#include "encoding.h"
#include "linux/tools_seam.h"
#include "log.h"
#include "text.h"
#include "window.h"

namespace {

constexpr uint16_t kNoCharacter = 0xFFFF;

bool IsLeadByte(int byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The leads' index in the table: 0x81-0x9F, then 0xE0-0xFC.
int LeadIndex(int lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

void Put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Put16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

uint64_t HashPixels(int width, int height) {
    const DrawBuffer buffer = GetDrawBuffer();
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < width * height; ++i) {
        hash = (hash ^ (buffer.pixels[i] & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (buffer.pixels[i] >> 8)) * 1099511628211ull;
    }
    return hash;
}

void Blacken() {
    int width, height;
    GetDrawBufferSize(&width, &height);
    const DrawBuffer buffer = GetDrawBuffer();
    for (int i = 0; i < width * height; ++i) buffer.pixels[i] = 0;
}

bool Write(const std::string& folder, const char* name, const std::string& bytes) {
    std::ofstream file(folder + "/" + name, std::ios::binary);
    file << bytes;
    if (!file) {
        fprintf(stderr, "make_text_data: could not write %s/%s\n", folder.c_str(), name);
        return false;
    }
    return true;
}

// The line the Linux font wrote about the face it found, from the log.
std::string ReadFontLine(const std::string& logPath) {
    std::ifstream file(logPath, std::ios::binary);
    std::string line;
    std::string found;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find("Font: ");
        if (at != std::string::npos) found = line.substr(at + 6);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    // Every character code page 932 has, one byte and two, as the Linux build converts them.
    uint16_t single[256];
    std::vector<uint16_t> pairs(60 * 189, kNoCharacter);
    std::map<long, std::string> characters;  // code point -> the first bytes that give it
    std::string reference;
    for (int first = 1; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char text[3] = {static_cast<char>(first), static_cast<char>(second), 0};
            long codePoint = -1;
            const int taken = DecodeShiftJisChar(text, &codePoint);
            char utf8[16];
            const int length = ConvertShiftJisToUtf8(text, utf8, sizeof utf8);
            reference += static_cast<char>(taken);
            Put32(reference, static_cast<uint32_t>(codePoint));
            reference += static_cast<char>(length);
            for (int i = 0; i < 8; ++i) reference += i < length ? utf8[i] : '\0';
            if (codePoint > 0xFFFE) {
                fprintf(stderr, "make_text_data: %02x %02x gives U+%lX, beyond the table's 16 bits\n", first, second,
                        codePoint);
                return 1;
            }
            if (taken == 2) pairs[LeadIndex(first) * 189 + (second - 0x40)] = static_cast<uint16_t>(codePoint);
            if (codePoint >= 0) characters.emplace(codePoint, std::string(text, static_cast<size_t>(taken)));
        }
        long codePoint = -1;
        const char alone[2] = {static_cast<char>(first), 0};
        DecodeShiftJisChar(alone, &codePoint);
        single[first] = IsLeadByte(first) || codePoint < 0 ? kNoCharacter : static_cast<uint16_t>(codePoint);
    }
    single[0] = 0;

    std::ostringstream table;
    table << "// Made by tools/web/make_text_data from the Linux build's iconv (CP932). 0xFFFF: no character.\n";
    table << "const uint16_t kShiftJisSingleBytes[256] = {";
    for (int i = 0; i < 256; ++i) table << (i % 16 ? " " : "\n    ") << single[i] << ",";
    table << "\n};\nconst uint16_t kShiftJisPairs[60 * 189] = {";
    for (size_t i = 0; i < pairs.size(); ++i) table << (i % 16 ? " " : "\n    ") << pairs[i] << ",";
    table << "\n};\n";

    // The glyphs, as the Linux build's DrawText draws them: each character drawn alone with its pen at (64, 64)
    // into a black 256 x 256 buffer, its set pixels' box kept with their place from the pen and the cell's top.
    const std::string logPath = folder + "/make_text_data.log";
    OpenLog(logPath.c_str());
    StartDrawBuffers(256, 256);
    SelectDrawTarget(DrawTargetBack);
    StartText();
    if (MeasureText("A") <= 0) {
        fprintf(stderr, "make_text_data: the Linux build found no font to draw with (see %s)\n", logPath.c_str());
        return 1;
    }
    std::string glyphs;
    for (const auto& [codePoint, bytes] : characters) {
        Blacken();
        DrawText(64, 64, bytes.c_str(), 0xFFFF, 0);
        const int advance = MeasureText(bytes.c_str());
        const DrawBuffer buffer = GetDrawBuffer();
        int left = 256, top = 256, right = -1, bottom = -1;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                if (!buffer.pixels[y * 256 + x]) continue;
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                if (y > bottom) bottom = y;
            }
        }
        const int width = right < 0 ? 0 : right - left + 1;
        const int rows = right < 0 ? 0 : bottom - top + 1;
        if (width > 255 || rows > 255 || advance < 0 || advance > 255 || (width && (left - 64 < -128 || top - 64 < -128))) {
            fprintf(stderr, "make_text_data: U+%04lX does not fit the sheet's fields\n", codePoint);
            return 1;
        }
        Put32(glyphs, static_cast<uint32_t>(codePoint));
        glyphs += static_cast<char>(width ? left - 64 : 0);
        glyphs += static_cast<char>(width ? top - 64 : 0);
        glyphs += static_cast<char>(width);
        glyphs += static_cast<char>(rows);
        glyphs += static_cast<char>(advance);
        const int pitch = (width + 7) / 8;
        for (int row = 0; row < rows; ++row) {
            for (int byte = 0; byte < pitch; ++byte) {
                unsigned char bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    if (x < width && buffer.pixels[(top + row) * 256 + left + x]) bits |= 0x80 >> bit;
                }
                glyphs += static_cast<char>(bits);
            }
        }
    }
    const std::string font = ReadFontLine(logPath);
    std::string sheet = "OKGS";
    Put16(sheet, 1);
    Put32(sheet, static_cast<uint32_t>(characters.size()));
    Put16(sheet, static_cast<uint16_t>(font.size()));
    sheet += font;
    sheet += glyphs;

    // The references: each character drawn alone with its pen at (16, 16) of a 48 x 48 buffer, and the game's
    // texts where the game draws them in a 600 x 400 one, with their widths.
    std::string glyphReference;
    EndDrawBuffers();
    StartDrawBuffers(48, 48);
    SelectDrawTarget(DrawTargetBack);
    Put32(glyphReference, static_cast<uint32_t>(characters.size()));
    for (const auto& [codePoint, bytes] : characters) {
        Blacken();
        DrawText(16, 16, bytes.c_str(), 0xFFFF, 0);
        Put32(glyphReference, static_cast<uint32_t>(codePoint));
        glyphReference += bytes.size() == 1 ? std::string(1, bytes[0]) + '\0' : bytes;
        Put32(glyphReference, static_cast<uint32_t>(MeasureText(bytes.c_str())));
        const uint64_t hash = HashPixels(48, 48);
        Put32(glyphReference, static_cast<uint32_t>(hash));
        Put32(glyphReference, static_cast<uint32_t>(hash >> 32));
    }
    EndDrawBuffers();
    StartDrawBuffers(600, 400);
    SelectDrawTarget(DrawTargetBack);
    // The game's three texts and its caption, in code page 932, where the game draws them.
    const struct {
        int x, y;
        const char* text;
    } texts[] = {
        {200, 240, "\x82\x62\x82\x6b\x82\x68\x82\x62\x82\x6a\x81\x40\x82\x73\x82\x6e\x81\x40\x82\x72\x82\x73\x82\x60\x82\x71\x82\x73"},
        {200, 350, "\x83\x58\x83\x5e\x81\x5b\x83\x67\x81\x40\x81\x40\x83\x8a\x83\x5a\x83\x62\x83\x67"},
        {230, 200, "\x82\x66\x82\x60\x82\x6c\x82\x64\x81\x40\x82\x6e\x82\x75\x82\x64\x82\x71"},
        {-7, 390, "\x83\x49\x83\x8b\x83\x4a\x83\x66\x83\x80\x28\x8a\x4a\x94\xad\x92\x86\x29 Aa09\\~"},
    };
    Put32(glyphReference, static_cast<uint32_t>(std::size(texts)));
    for (const auto& text : texts) {
        Blacken();
        DrawText(text.x, text.y, text.text, 0xFFFF, 0);
        const std::string bytes = text.text;
        Put32(glyphReference, static_cast<uint32_t>(text.x));
        Put32(glyphReference, static_cast<uint32_t>(text.y));
        Put32(glyphReference, static_cast<uint32_t>(bytes.size()));
        glyphReference += bytes;
        Put32(glyphReference, static_cast<uint32_t>(MeasureText(text.text)));
        const uint64_t hash = HashPixels(600, 400);
        Put32(glyphReference, static_cast<uint32_t>(hash));
        Put32(glyphReference, static_cast<uint32_t>(hash >> 32));
    }
    EndText();
    EndDrawBuffers();
    CloseLog();

    const bool written = Write(folder, "shift_jis_table.inc", table.str()) && Write(folder, "glyphs.bin", sheet) &&
                         Write(folder, "shift_jis_reference.bin", reference) &&
                         Write(folder, "glyph_reference.bin", glyphReference);
    if (!written) return 1;
    printf("make_text_data: %zu characters; %s\n", characters.size(), font.c_str());
    return 0;
}
