// The game as its author would build it for full screen: the same RunGame, with its ChangeWindowMode call
// answered as if it had asked for full screen. The link sends the game's call here (--wrap); the platform's
// own ChangeWindowMode is then called with false. For the player cases only; never shipped.
#include <windows.h>

#include "run_game.h"

extern "C" int __real__Z16ChangeWindowModeb(bool windowed);

extern "C" int __wrap__Z16ChangeWindowModeb(bool /*windowed*/) {
    return __real__Z16ChangeWindowModeb(false);
}

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/, int /*showCommand*/) {
    return RunGame();
}
