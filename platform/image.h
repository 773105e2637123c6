// Pictures: loaded from JPEG files, drawn into the current drawing target.
#pragma once

// The entry point calls this at start with a Shift-JIS path ('\' separates folders): a handle >= 0, or -1.
int LoadImage(const char* path);
// Whoever loaded a picture may call this when done with it; EndPlatform releases the rest.
int DeleteImage(int image);
// Tests and layout code call this: the picture's size in pixels.
int GetImageSize(int image, int* width, int* height);
// The scene calls this every frame: the whole picture with its top-left corner at (x, y), clipped to the target.
// With transparent set, pure black pixels are left out.
int DrawImage(int x, int y, int image, bool transparent);
