// The program's entry point on Windows: a GUI program's WinMain, which uses none of its arguments and runs the
// same game as main() does elsewhere.
#include <windows.h>

#include "run_game.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/, int /*showCommand*/) {
    return RunGame();
}
