// The program from start to exit: start-up, the frame loop and the end.
#pragma once

// main calls this once: -1 when the platform cannot start, 0 after the window has been closed.
int RunGame();
