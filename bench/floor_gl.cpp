// The GL floor: the least a program can do to show the game's screen through SDL's OpenGL renderer.
// Each frame: clear a 600 x 400 RGB565 buffer, copy the picture into it, upload it to a streaming texture and
// present it with vsync. Where presents come back well inside a refresh (no vertical blank to wait for),
// frames are paced to 60 Hz by clock_nanosleep instead. Runs for the seconds given (8 by
// default), then prints the frames it showed and how they were paced.
// Usage: floor_gl [SECONDS]
#include <SDL.h>

#include <cstring>

#include "floor_common.h"

using namespace floor_program;

int main(int argc, char** argv) {
    const double seconds = SecondsToRun(argc, argv);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "floor_gl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor_gl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                        SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                    : nullptr;
    if (!texture) {
        fprintf(stderr, "floor_gl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    printf("Renderer: %s\n", info.name);

    const std::vector<uint16_t> picture = MakePicture();
    std::vector<uint16_t> back(picture.size());
    Pacer pacer;
    bool byTimer = false;
    int quickPresents = 0;
    timespec lastShown = Now();
    const timespec start = lastShown;
    long frames = 0;
    bool quit = false;
    while (!quit && Between(start, Now()) < static_cast<long>(seconds * 1e9)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
        memset(back.data(), 0, back.size() * sizeof back[0]);
        memcpy(back.data(), picture.data(), picture.size() * sizeof picture[0]);
        if (byTimer) pacer.Wait();
        SDL_UpdateTexture(texture, nullptr, back.data(), kWidth * 2);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        if (frames++ == 0) PrintFirstFrame();
        // Eight presents in a row back within half a refresh: vsync does not hold here.
        const timespec now = Now();
        quickPresents = Between(lastShown, now) < kPeriod / 2 ? quickPresents + 1 : 0;
        lastShown = now;
        if (!byTimer && quickPresents >= 8) {
            byTimer = true;
            pacer = Pacer();
        }
    }
    printf("Frames shown: %ld in %.2f s, paced by %s\n", frames, Between(start, Now()) / 1e9,
           byTimer ? "a timer (presents came back at once)" : "the presents themselves");
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
