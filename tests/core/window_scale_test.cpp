// The window's scale: which request decides, what each value asks for, what is passed over, the screen's cap
// and the work area behind it, the frame's place on a full screen, and the pointer's window pixels back to game
// pixels.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "core/window_scale.h"

namespace {

struct Row {
    const char* player;  // ORUKADEMU_SCALE
    const char* gdk;     // GDK_SCALE
    const char* dpi;     // Xft.dpi
    int scale;
    ScaleSource source;
    bool playerIgnored, gdkIgnored, dpiIgnored;
};

constexpr bool kNo = false, kIgnored = true;

// On a 3840 x 2160 screen, where every scale here fits.
const Row kRows[] = {
    {nullptr, nullptr, nullptr, 1, ScaleFromNothing, kNo, kNo, kNo},
    {"", "", "", 1, ScaleFromNothing, kNo, kNo, kNo},
    // Xft.dpi: round(dpi / 96), 144 the first that doubles.
    {nullptr, nullptr, "96", 1, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, "143.999", 1, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, "144", 2, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, "192", 2, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, " 192.0\t", 2, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, "239.9", 2, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, "240", 3, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, "288", 3, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, "384", 4, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, "40", 1, ScaleFromXftDpi, kNo, kNo, kNo},
    {nullptr, nullptr, ".5", 1, ScaleFromXftDpi, kNo, kNo, kNo},
    // An Xft.dpi that is no positive number is passed over.
    {nullptr, nullptr, "0", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    {nullptr, nullptr, "0.0", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    {nullptr, nullptr, "-192", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    {nullptr, nullptr, "192dpi", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    {nullptr, nullptr, "1 92", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    {nullptr, nullptr, ".", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    {nullptr, nullptr, "1e3", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    {nullptr, nullptr, "  ", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    {nullptr, nullptr, "99999999999999999999999", 1, ScaleFromNothing, kNo, kNo, kIgnored},
    // GDK_SCALE before Xft.dpi; one not understood leaves the choice to Xft.dpi.
    {nullptr, "2", nullptr, 2, ScaleFromGdk, kNo, kNo, kNo},
    {nullptr, "1", "192", 1, ScaleFromGdk, kNo, kNo, kNo},
    {nullptr, "3", "192", 3, ScaleFromGdk, kNo, kNo, kNo},
    {nullptr, "1.5", "192", 2, ScaleFromXftDpi, kNo, kIgnored, kNo},
    {nullptr, "0", nullptr, 1, ScaleFromNothing, kNo, kIgnored, kNo},
    {nullptr, "two", "96", 1, ScaleFromXftDpi, kNo, kIgnored, kNo},
    {nullptr, "", "192", 2, ScaleFromXftDpi, kNo, kNo, kNo},
    // The player's own wish before both, 1 included; one not understood leaves the choice to the desktop.
    {"1", "2", "192", 1, ScaleFromPlayer, kNo, kNo, kNo},
    {"3", nullptr, "192", 3, ScaleFromPlayer, kNo, kNo, kNo},
    {" 2 ", "3", nullptr, 2, ScaleFromPlayer, kNo, kNo, kNo},
    {"+2", "3", nullptr, 3, ScaleFromGdk, kIgnored, kNo, kNo},
    {"-1", nullptr, "192", 2, ScaleFromXftDpi, kIgnored, kNo, kNo},
    {"2x", "x", "x", 1, ScaleFromNothing, kIgnored, kIgnored, kIgnored},
    {"1001", nullptr, nullptr, 1, ScaleFromNothing, kIgnored, kNo, kNo},
    {"4294967298", nullptr, nullptr, 1, ScaleFromNothing, kIgnored, kNo, kNo},
};

TEST(WindowScale, TheFirstRequestUnderstoodDecides) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "ORUKADEMU_SCALE " << (row.player ? row.player : "(unset)")
                                        << ", GDK_SCALE " << (row.gdk ? row.gdk : "(unset)") << ", Xft.dpi "
                                        << (row.dpi ? row.dpi : "(unset)"));
        ScaleRequests requests;
        requests.playerScale = row.player;
        requests.gdkScale = row.gdk;
        requests.xftDpi = row.dpi;
        const ScreenRect screen = {0, 0, 3840, 2160};
        const WindowScale chosen = ChooseWindowScale(requests, 600, 400, screen, screen);
        EXPECT_EQ(chosen.scale, row.scale);
        EXPECT_EQ(chosen.asked, row.scale) << "nothing capped on this screen";
        EXPECT_EQ(chosen.source, row.source);
        EXPECT_EQ(chosen.playerScaleIgnored, row.playerIgnored);
        EXPECT_EQ(chosen.gdkScaleIgnored, row.gdkIgnored);
        EXPECT_EQ(chosen.xftDpiIgnored, row.dpiIgnored);
    }
}

TEST(WindowScale, IsLoweredUntilTheWindowFitsTheRoom) {
    struct {
        const char* asked;
        int roomWidth, roomHeight;
        int scale;
    } rows[] = {
        {"2", 1200, 800, 2},     // exactly
        {"2", 1199, 800, 1},     // a pixel too narrow
        {"2", 1200, 799, 1},     // a pixel too low
        {"3", 1920, 1080, 2},    // 1800 x 1200 is too high, 1200 x 800 fits
        {"3", 1920, 1200, 3},
        {"4", 1366, 768, 1},     // no scale fits: 1 all the same
        {"2", 500, 300, 1},      // not even the game's own size fits
        {"1000", 3840, 2160, 5},
        {"2", 0, 0, 2},          // neither the screen nor its work area known: no cap
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "scale " << row.asked << " in " << row.roomWidth << " x "
                                        << row.roomHeight);
        ScaleRequests requests;
        requests.playerScale = row.asked;
        const ScreenRect room = {0, 0, row.roomWidth, row.roomHeight};
        const WindowScale chosen = ChooseWindowScale(requests, 600, 400, room, room);
        EXPECT_EQ(chosen.scale, row.scale);
        EXPECT_EQ(chosen.asked, atoi(row.asked));
        EXPECT_EQ(chosen.source, ScaleFromPlayer);
        EXPECT_FALSE(chosen.workAreaPassedOver);
    }
}

// Any program on the desktop may write the work area: one with nothing on the screen means the whole screen,
// whatever asked for the scale.
TEST(WindowScale, AWorkAreaWithNothingOnTheScreenCountsAsTheScreen) {
    struct {
        ScreenRect screen, workArea;
        int roomWidth, roomHeight;
        bool passedOver;
    } rows[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1920, 1040, kNo},      // a panel along the bottom
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1920, 1080, kNo},
        {{0, 0, 1920, 1080}, {-100, 40, 5000, 5000}, 1920, 1040, kNo},  // only its part on the screen counts
        {{1920, 0, 1280, 1024}, {0, 0, 3200, 1024}, 1280, 1024, kNo},   // a second screen, the desktop's area
        {{0, 0, 1920, 1080}, {0, 0, 0, 0}, 1920, 1080, kIgnored},       // empty
        {{0, 0, 1920, 1080}, {100, 100, 0, 500}, 1920, 1080, kIgnored},
        {{0, 0, 1920, 1080}, {0, 0, -1976, -1832}, 1920, 1080, kIgnored},
        {{0, 0, 1920, 1080}, {3000, 3000, 800, 600}, 1920, 1080, kIgnored},  // off the screen
        {{0, 0, 1920, 1080}, {1920, 0, 800, 600}, 1920, 1080, kIgnored},    // touching its edge only
        {{0, 0, 1920, 1080}, {-800, -600, 800, 600}, 1920, 1080, kIgnored},
        {{0, 0, 1920, 1080}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 1920, 1080, kIgnored},
        {{0, 0, 1920, 1080}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 1920, 1080, kIgnored},
        {{0, 0, 1920, 1080}, {-10, 40, INT_MAX, INT_MAX}, 1920, 1040, kNo},
        {{0, 0, 0, 0}, {0, 0, 1366, 768}, 1366, 768, kNo},             // the screen unknown: the work area
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "work area " << row.workArea.width << " x " << row.workArea.height
                                        << " at " << row.workArea.x << ", " << row.workArea.y << " on a "
                                        << row.screen.width << " x " << row.screen.height << " screen");
        const int wholeRoom = row.roomWidth / 600 < row.roomHeight / 400 ? row.roomWidth / 600 : row.roomHeight / 400;
        struct {
            const char *player, *gdk, *dpi;
        } asks[] = {{"10", nullptr, nullptr}, {"1000", nullptr, nullptr}, {nullptr, "100", nullptr},
                    {nullptr, nullptr, "9600"}};
        for (const auto& ask : asks) {
            ScaleRequests requests;
            requests.playerScale = ask.player;
            requests.gdkScale = ask.gdk;
            requests.xftDpi = ask.dpi;
            const WindowScale chosen = ChooseWindowScale(requests, 600, 400, row.screen, row.workArea);
            EXPECT_EQ(chosen.roomWidth, row.roomWidth);
            EXPECT_EQ(chosen.roomHeight, row.roomHeight);
            EXPECT_EQ(chosen.workAreaPassedOver, row.passedOver);
            EXPECT_EQ(chosen.scale, wholeRoom < 1 ? 1 : wholeRoom);
        }
    }
}

TEST(WindowScale, PositionsScaleDownRoundingTowardsMinusInfinity) {
    struct {
        int windowPixel, scale, gamePixel;
    } rows[] = {
        {0, 2, 0},       {1, 2, 0},        {598, 2, 299},   {599, 2, 299},      {600, 2, 300},
        {1199, 2, 599},  {1200, 2, 600},   {1201, 2, 600},  {799, 2, 399},      {-1, 2, -1},
        {-2, 2, -1},     {-3, 2, -2},      {-10000, 2, -5000}, {-1, 3, -1},     {1799, 3, 599},
        {1800, 3, 600},  {-1, 1, -1},      {600, 1, 600},   {INT_MIN, 2, INT_MIN / 2}, {INT_MAX, 2, INT_MAX / 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ScaleDownPosition(row.windowPixel, row.scale), row.gamePixel)
            << row.windowPixel << " at scale " << row.scale;
    }
}

TEST(FullScreen, TheFrameIsScaledByTheLargestWholeNumberThatFitsAndCentred) {
    struct {
        int screenWidth, screenHeight;
        int scale, left, top;
    } rows[] = {
        {600, 400, 1, 0, 0},        // exactly the frame
        {1024, 768, 1, 212, 184},
        {1199, 800, 1, 299, 200},   // a pixel too narrow for 2: the odd pixel goes right
        {1200, 799, 1, 300, 199},
        {1200, 800, 2, 0, 0},
        {1366, 768, 1, 383, 184},
        {1920, 1080, 2, 360, 140},
        {1920, 1200, 3, 60, 0},
        {2560, 1440, 3, 380, 120},
        {3840, 2160, 5, 420, 80},
        {800, 1280, 1, 100, 440},   // a screen turned upright
        {599, 400, 1, -1, 0},       // smaller than the frame: its middle, cut evenly
        {597, 397, 1, -2, -2},
        {0, 0, 1, 0, 0},            // unknown
        {1920, -1, 1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.screenWidth << " x " << row.screenHeight);
        const FramePlacement placement = PlaceFrameOnScreen(600, 400, row.screenWidth, row.screenHeight);
        EXPECT_EQ(placement.scale, row.scale);
        EXPECT_EQ(placement.left, row.left);
        EXPECT_EQ(placement.top, row.top);
    }
}

}  // namespace
