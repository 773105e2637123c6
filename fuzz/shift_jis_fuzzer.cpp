// Feeds arbitrary bytes, as a terminated Shift-JIS string, to the decoding used for captions, paths and text,
// and to text drawing in the default font.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encoding.h"
#include "linux/tools_seam.h"
#include "text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (StartText() != 0) abort();
    // Waited for here, as the game's first draw waits for it, so that no input runs beside the loader.
    // Otherwise an input too short to draw returns at once, the loader's allocations meanwhile leave the
    // input's mallocs and frees unbalanced, and libFuzzer runs LeakSanitizer in the middle of the load. By
    // then fontconfig may hold patterns of its configuration, which refer to their elements by offset rather
    // than by pointer; LeakSanitizer cannot follow that and reports the elements as leaked (256 and 32 bytes
    // from FcInit: the <rejectfont> pattern of 70-no-bitmaps.conf).
    MeasureText("");
    // Released at exit, so that the leak check sees only what the inputs leave behind (FcFini also frees
    // those configuration patterns before it).
    atexit(EndText);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes place the text; the rest is the text itself.
    const int x = static_cast<int8_t>(data[0]) * 5;
    const int y = static_cast<int8_t>(data[1]) * 4;
    std::vector<char> text(data + 2, data + size);
    text.push_back('\0');

    long codePoint;
    for (const char* c = text.data(); int taken = DecodeShiftJisChar(c, &codePoint);) {
        if (taken < 0 || taken > 2) abort();
        c += taken;
    }
    char small[8], large[4096];
    for (char* out : {small, large}) {
        const size_t outSize = out == small ? sizeof small : sizeof large;
        int length = ConvertShiftJisToUtf8(text.data(), out, outSize);
        if (length >= static_cast<int>(outSize) || strlen(out) != static_cast<size_t>(length < 0 ? 0 : length)) abort();
        length = ConvertShiftJisPath(text.data(), out, outSize);
        if (length >= static_cast<int>(outSize)) abort();
    }
    DrawText(x, y, text.data(), 0xFFFF, 0);
    MeasureText(text.data());
    return 0;
}
