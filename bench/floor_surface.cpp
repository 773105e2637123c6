// The surface floor: the least a program can do to show the game's screen through the window surface.
// Each frame: clear a 600 x 400 RGB565 buffer, copy the picture into it, blit it into the window's surface
// (X11 shared memory, converted to the window's format by SDL) and update the window, 60 times a second by
// clock_nanosleep. Runs for the seconds given (8 by default), then prints the frames it showed.
// Usage: floor_surface [SECONDS]
#include <SDL.h>

#include <cstring>

#include "floor_common.h"

using namespace floor_program;

int main(int argc, char** argv) {
    const double seconds = SecondsToRun(argc, argv);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "floor_surface: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor_surface", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, 0);
    if (!window) {
        fprintf(stderr, "floor_surface: %s\n", SDL_GetError());
        return 1;
    }
    const std::vector<uint16_t> picture = MakePicture();
    std::vector<uint16_t> back(picture.size());
    SDL_Surface* backSurface = SDL_CreateRGBSurfaceWithFormatFrom(back.data(), kWidth, kHeight, 16, kWidth * 2,
                                                                  SDL_PIXELFORMAT_RGB565);
    if (!backSurface || !SDL_GetWindowSurface(window)) {
        fprintf(stderr, "floor_surface: %s\n", SDL_GetError());
        return 1;
    }

    Pacer pacer;
    const timespec start = Now();
    long frames = 0;
    bool quit = false;
    while (!quit && Between(start, Now()) < static_cast<long>(seconds * 1e9)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
        memset(back.data(), 0, back.size() * sizeof back[0]);
        memcpy(back.data(), picture.data(), picture.size() * sizeof picture[0]);
        pacer.Wait();
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface) SDL_BlitSurface(backSurface, nullptr, surface, nullptr);
        SDL_UpdateWindowSurface(window);
        if (frames++ == 0) PrintFirstFrame();
    }
    printf("Frames shown: %ld in %.2f s\n", frames, Between(start, Now()) / 1e9);
    SDL_FreeSurface(backSurface);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
