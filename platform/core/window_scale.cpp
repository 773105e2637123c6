// Choosing the window's scale from the requests, placing a frame on a full screen, and scaling the pointer's
// position down.
// Depends on nothing but the C++ library.
#include "core/window_scale.h"

namespace {
// What one value makes of a request.
enum Reading { NotSet, NotUnderstood, Understood };

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value's first and one-past-last characters that are not spaces.
void TrimSpaces(const char*& begin, const char*& end) {
    while (begin < end && IsSpace(*begin)) ++begin;
    while (end > begin && IsSpace(end[-1])) --end;
}

const char* EndOf(const char* text) {
    while (*text) ++text;
    return text;
}

// A whole number from 1 to kLargestAskedScale.
Reading ReadScale(const char* text, int* scale) {
    if (!text || !*text) return NotSet;
    const char* begin = text;
    const char* end = EndOf(text);
    TrimSpaces(begin, end);
    if (begin == end) return NotUnderstood;
    long value = 0;
    for (const char* c = begin; c < end; ++c) {
        if (!IsDigit(*c)) return NotUnderstood;
        value = value * 10 + (*c - '0');
        if (value > kLargestAskedScale) return NotUnderstood;
    }
    if (value < 1) return NotUnderstood;
    *scale = static_cast<int>(value);
    return Understood;
}

// A positive decimal number of dots per inch ("192", "144.0", ".5" too), as the scale round(dpi / 96), at
// least 1. Read in thousandths, so that the rounding is exact: 144 is the first dpi that gives 2.
Reading ReadDpiScale(const char* text, int* scale) {
    if (!text || !*text) return NotSet;
    const char* begin = text;
    const char* end = EndOf(text);
    TrimSpaces(begin, end);
    constexpr long long kLargestMilliDpi = 96000LL * kLargestAskedScale;
    long long milliDpi = 0;
    int digits = 0;
    const char* c = begin;
    for (; c < end && IsDigit(*c); ++c, ++digits) {
        milliDpi = milliDpi * 10 + (*c - '0');
        if (milliDpi > kLargestMilliDpi) return NotUnderstood;
    }
    milliDpi *= 1000;
    if (c < end && *c == '.') {
        long long place = 100;
        for (++c; c < end && IsDigit(*c); ++c, ++digits) {
            milliDpi += (*c - '0') * place;
            place /= 10;
        }
    }
    if (c != end || digits == 0 || milliDpi == 0 || milliDpi > kLargestMilliDpi) return NotUnderstood;
    const long long rounded = (milliDpi + 48000) / 96000;
    *scale = rounded < 1 ? 1 : static_cast<int>(rounded);
    return Understood;
}

// The rectangle's part that lies on the screen, or an empty one. In 64 bits: a work area's corners may be any
// numbers at all.
ScreenRect PartOnScreen(const ScreenRect& area, const ScreenRect& screen) {
    if (area.width <= 0 || area.height <= 0) return ScreenRect();
    const long long left = area.x > screen.x ? area.x : screen.x;
    const long long top = area.y > screen.y ? area.y : screen.y;
    const long long areaRight = static_cast<long long>(area.x) + area.width;
    const long long screenRight = static_cast<long long>(screen.x) + screen.width;
    const long long areaBottom = static_cast<long long>(area.y) + area.height;
    const long long screenBottom = static_cast<long long>(screen.y) + screen.height;
    const long long right = areaRight < screenRight ? areaRight : screenRight;
    const long long bottom = areaBottom < screenBottom ? areaBottom : screenBottom;
    if (right <= left || bottom <= top) return ScreenRect();
    ScreenRect part;
    part.x = static_cast<int>(left);
    part.y = static_cast<int>(top);
    part.width = static_cast<int>(right - left);
    part.height = static_cast<int>(bottom - top);
    return part;
}
}  // namespace

WindowScale ChooseWindowScale(const ScaleRequests& requests, int width, int height, const ScreenRect& screen,
                              const ScreenRect& workArea) {
    WindowScale chosen;
    int asked = 1;
    Reading reading = ReadScale(requests.playerScale, &asked);
    chosen.playerScaleIgnored = reading == NotUnderstood;
    if (reading == Understood) {
        chosen.source = ScaleFromPlayer;
    } else {
        reading = ReadScale(requests.gdkScale, &asked);
        chosen.gdkScaleIgnored = reading == NotUnderstood;
        if (reading == Understood) {
            chosen.source = ScaleFromGdk;
        } else {
            reading = ReadDpiScale(requests.xftDpi, &asked);
            chosen.xftDpiIgnored = reading == NotUnderstood;
            if (reading == Understood) chosen.source = ScaleFromXftDpi;
        }
    }
    chosen.asked = asked;

    ScreenRect room = workArea;
    if (screen.width > 0 && screen.height > 0) {
        room = PartOnScreen(workArea, screen);
        if (room.width <= 0 || room.height <= 0) {
            chosen.workAreaPassedOver = true;
            room = screen;
        }
    }
    if (room.width > 0 && room.height > 0) {
        chosen.roomWidth = room.width;
        chosen.roomHeight = room.height;
    }
    int scale = asked;
    if (chosen.roomWidth > 0 && width > 0 && height > 0) {
        while (scale > 1 && (static_cast<long long>(width) * scale > chosen.roomWidth ||
                             static_cast<long long>(height) * scale > chosen.roomHeight))
            --scale;
    }
    chosen.scale = scale;
    return chosen;
}

FramePlacement PlaceFrameOnScreen(int width, int height, int screenWidth, int screenHeight) {
    FramePlacement placement;
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0) return placement;
    const int across = screenWidth / width, down = screenHeight / height;
    placement.scale = across < down ? across : down;
    if (placement.scale < 1) placement.scale = 1;
    // Halved towards minus infinity, so that a frame larger than the screen is cut evenly too.
    const long long spareWidth = screenWidth - static_cast<long long>(width) * placement.scale;
    const long long spareHeight = screenHeight - static_cast<long long>(height) * placement.scale;
    placement.left = static_cast<int>(spareWidth >= 0 ? spareWidth / 2 : -((1 - spareWidth) / 2));
    placement.top = static_cast<int>(spareHeight >= 0 ? spareHeight / 2 : -((1 - spareHeight) / 2));
    return placement;
}

int ScaleDownPosition(int windowPixel, int scale) {
    if (scale <= 1) return windowPixel;
    const int quotient = windowPixel / scale;
    return windowPixel % scale < 0 ? quotient - 1 : quotient;
}
