// Text in the default font (a 16-pixel Japanese Gothic), drawn into the current drawing target.
#pragma once

// The scene calls this every frame: Shift-JIS text with the top-left corner of its line at (x, y).
// The edge colour has no effect with the default font.
int DrawText(int x, int y, const char* text, int color, int edgeColor);
// Layout code and tests call this: the width in pixels that DrawText would advance the pen by.
int MeasureText(const char* text);
