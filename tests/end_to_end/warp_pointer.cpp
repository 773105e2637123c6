// Moves the pointer as another program does, with XWarpPointer: the X server moves it at once, as no input
// device did, and makes no XInput2 raw events for it (the input of a device, or of XTEST, makes them).
// Usage: warp_pointer X Y      (screen coordinates)
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s X Y\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "warp_pointer: cannot open the display\n");
        return 1;
    }
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, atoi(argv[1]), atoi(argv[2]));
    // Done by the X server before this ends.
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
