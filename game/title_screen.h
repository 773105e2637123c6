// The title screen, the program's only scene: scroll-in, click-to-start prompt, start/reset menu, game over.
#pragma once

enum TitleState {
    ScrollIn = 0,      // the picture rises into the window while the opening music plays
    ClickToStart = 1,  // the prompt blinks
    StartMenu = 2,     // start on the left half, reset on the right
    GameOver = 3,      // final
};

// Loaded by the entry point before the first frame; -1 when a file could not be loaded.
extern int titleBackImage;
extern int openingMusic;

// The frame loop calls this once a frame, drawing onto a cleared back buffer.
void UpdateTitleScreen();
