// The title screen. Everything is counted in frames; the scene never reads a clock.
#include "title_screen.h"

#include "image.h"
#include "mouse.h"
#include "sound.h"
#include "text.h"
#include "window.h"

int titleBackImage = -1;
int openingMusic = -1;

static TitleState titleState = ScrollIn;
static int scrollY = 400;      // y of the picture's top-left corner; counts down to 0
static int clickLatch = 0;     // 1 while a press made inside the click area waits for its release
static int blinkCount = 0;     // the prompt's frame counter; never reset, so its phase survives a reset
static int musicStarted = 0;   // 1 once the music has been started in this scroll-in
static int textColor = 0;
static int textColorMade = 0;

// The click area takes in its far edges: x = 600 and y = 400 are inside.
static bool IsInClickArea(int x, int y) {
    return x >= 0 && x <= 600 && y >= 0 && y <= 400;
}

void UpdateTitleScreen() {
    if (!textColorMade) {
        textColor = MakeColor(255, 255, 255);
        textColorMade = 1;
    }

    // A click is a press that began inside the area and a later reading of the button up, the pointer inside.
    int x, y;
    ReadMousePosition(&x, &y);
    bool clicked = false;
    if ((ReadMouseButtons() & MouseLeft) && IsInClickArea(x, y)) clickLatch = 1;
    if (clickLatch == 1) {
        // The button is read a second time: a press and release within this frame counts too.
        if (!(ReadMouseButtons() & MouseLeft) && IsInClickArea(x, y)) {
            clickLatch = 0;
            clicked = true;
        }
    }

    switch (titleState) {
    case ScrollIn:
        if (clicked) scrollY = 0;
        if (clicked || scrollY == 0) titleState = ClickToStart;
        break;
    case ClickToStart:
        if (clicked) titleState = StartMenu;
        break;
    case StartMenu:
        // Left half starts, right half resets; x = 600 is neither. The click's y plays no part.
        if (clicked && x < 300) {
            titleState = GameOver;
        } else if (clicked && x < 600) {
            scrollY = 400;
            musicStarted = 0;
            titleState = ScrollIn;
        }
        break;
    case GameOver:
        break;
    }

    if (titleState != GameOver) DrawImage(0, scrollY, titleBackImage, false);

    switch (titleState) {
    case ScrollIn:
        if (scrollY > 0) --scrollY;
        if (musicStarted == 0) {
            musicStarted = 1;
            PlaySound(openingMusic, PlayBackground, true);
        }
        break;
    case ClickToStart:
        // 25 frames hidden, 26 shown.
        if (blinkCount > 50) blinkCount = 0;
        ++blinkCount;
        if (blinkCount > 25) DrawText(200, 240, "ＣＬＩＣＫ　ＴＯ　ＳＴＡＲＴ", textColor, 0);
        StopSound(openingMusic);
        break;
    case StartMenu:
        DrawText(200, 350, "スタート　　リセット", textColor, 0);
        StopSound(openingMusic);
        break;
    case GameOver:
        DrawText(230, 200, "ＧＡＭＥ　ＯＶＥＲ", textColor, 0);
        break;
    }
}
