// The program's entry point on a page: page.js calls main once the player has pressed play; it runs the same
// game as main() does elsewhere and tells the page the exit code when the game ends on its own.
#include <emscripten.h>

#include "run_game.h"

int main() {
    const int code = RunGame();
    EM_ASM({ if (Module.page) Module.page.ended($0); }, code);
    return code;
}
