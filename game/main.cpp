// The program's entry point.
#include "run_game.h"

int main() {
    return RunGame();
}
