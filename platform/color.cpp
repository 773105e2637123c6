// Colours in the screen's pixel format, RGB565.
#include "internal/parts.h"
#include "window.h"

int MakeColor(int red, int green, int blue) {
    return PackRgb565(red, green, blue);
}
