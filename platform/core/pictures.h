// Loaded pictures in the screen's format, and the handles the game holds them by.
// Portable C++ only: the system's picture decoder hands finished RGB565 pixels to this file.
#pragma once
#include <cstdint>
#include <vector>

// The picture decoder calls this with a decoded picture (rows packed without padding): its handle, >= 0.
// A deleted picture's handle is given to the next picture stored.
int StorePicture(int width, int height, std::vector<uint16_t>&& pixels);
// The platform's end calls this: releases every picture still loaded.
void DeleteAllImages();
