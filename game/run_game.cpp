// Start-up, the frame loop and the end.
#include "run_game.h"

#include "image.h"
#include "sound.h"
#include "title_screen.h"
#include "window.h"

int RunGame() {
    SetScreenMode(600, 400, 16, 60);
    ChangeWindowMode(true);
    SetWindowCaption("オルカデム(開発中)");
    if (StartPlatform() == -1) return -1;
    SelectDrawTarget(DrawTargetBack);

    // Paths are relative to the current folder, which must hold 画像 and 音楽.
    titleBackImage = LoadImage("画像\\orukademuTitleBack01.jpg");
    openingMusic = LoadSound("音楽\\orukademuOP.mp3", 3, -1);

    // Each frame is drawn onto the black buffer the previous one left.
    while (ProcessMessage() == 0) {
        UpdateTitleScreen();
        PresentFrame();
        ClearDrawTarget();
    }

    EndPlatform();
    return 0;
}
