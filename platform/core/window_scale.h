// How many times as large the window is shown on a desktop that asks for a larger scale, each game pixel an
// N x N block, where the frame goes on a full screen, and the pointer's window pixels back to game pixels.
// Portable C++ only: the system's part reads the environment, the desktop's resources or the screen's size,
// and logs the choice.
#pragma once

// What the player and the desktop ask for, as the system hands it over; null where a value is not set.
struct ScaleRequests {
    const char* playerScale = nullptr;  // ORUKADEMU_SCALE: a whole number, the player's own wish
    const char* gdkScale = nullptr;     // GDK_SCALE: a whole number, the desktop's scale for GTK programs
    const char* xftDpi = nullptr;       // Xft.dpi from the X resources: dots per inch, 96 being scale 1
};

// Which request the scale came from.
enum ScaleSource {
    ScaleFromNothing,  // nothing asked (or nothing understood): 1
    ScaleFromPlayer,   // ORUKADEMU_SCALE
    ScaleFromGdk,      // GDK_SCALE
    ScaleFromXftDpi,   // Xft.dpi
};

// A rectangle on the screen in pixels, as the system reports it; a width or height of 0 or less is empty, or
// unknown.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct WindowScale {
    int scale = 1;                       // what the window is shown at: 1 or more
    ScaleSource source = ScaleFromNothing;
    int asked = 1;                       // what that request asked for, before the screen's cap
    bool playerScaleIgnored = false;     // a value set but not understood, passed over for the next request
    bool gdkScaleIgnored = false;
    bool xftDpiIgnored = false;
    int roomWidth = 0;                   // what the scaled area had to fit: 0 where neither was known
    int roomHeight = 0;
    bool workAreaPassedOver = false;     // the work area was empty or off the screen: the screen's own size
};

// The largest scale a request can ask for; more is not understood.
constexpr int kLargestAskedScale = 1000;

// The window calls this before it is made. The first request understood decides, in this order: the
// player's ORUKADEMU_SCALE, GDK_SCALE, Xft.dpi. A scale is a whole number from 1 to kLargestAskedScale (spaces
// around it allowed, nothing else); an Xft.dpi is a positive decimal number and asks for round(dpi / 96), at
// least 1. An empty value counts as not set. The scale is then lowered until a width x height area times it
// fits the room, never below 1. The room is the work area (the screen without its panels) as far as it lies on
// the screen; a work area with nothing on the screen (empty, or elsewhere: any program on the desktop may
// write it) counts as the whole screen. Where the screen is not known, the work area is the room as it is;
// where neither is, nothing caps the scale.
WindowScale ChooseWindowScale(const ScaleRequests& requests, int width, int height, const ScreenRect& screen,
                              const ScreenRect& workArea);

// Where a frame shown full screen goes: each game pixel an N x N block of screen pixels, centred, black around.
struct FramePlacement {
    int scale = 1;  // screen pixels per game pixel, across and down
    int left = 0;   // the frame's top-left corner in the window; negative where the screen is smaller
    int top = 0;
};

// The full-screen window calls this with the screen's size: N the largest whole number at which the
// width x height frame fits the screen, at least 1, and the frame centred (rounded up and left). A screen
// smaller than the frame shows its middle; a screen of unknown size (0 or less) the frame at (0, 0).
FramePlacement PlaceFrameOnScreen(int width, int height, int screenWidth, int screenHeight);

// The mouse calls this: a position in window pixels to game pixels at that scale, rounded down, so that a
// position left of or above the window stays negative and the window's far edge is the game area's.
int ScaleDownPosition(int windowPixel, int scale);
