// A frame's work, piece by piece, each beside a plain memcpy of the 600 x 400 RGB565 back buffer (480 000
// bytes): clearing, the picture at four heights, each of the three texts, the whole title-screen frame, and
// the present step's own work: the compare that recognises a frame already on screen, and the conversion
// into the window's XRGB8888 format (ours, beside SDL_BlitSurface's and, where it is installed, pixman's);
// and how soon a sound played while the sound device idles reaches it.
// Every benchmark also reports the heap allocations and the glyphs rasterised per iteration.
// Draws into tests/offscreen_draw_buffer.cpp's 600 x 400 array, with the real picture, font and music
// (sound on SDL's dummy audio driver unless SDL_AUDIODRIVER says otherwise).
// Usage: frame_bench [--summary_out=FILE] [Google Benchmark flags]
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#ifdef HAVE_PIXMAN
#include <pixman.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "counting_hooks.h"
#include "game_texts.h"
#include "image.h"
#include "core/draw_buffers.h"
#include "core/frame_conversion.h"
#include "core/mixer.h"
#include "linux/tools_seam.h"
#include "sound.h"
#include "summary.h"
#include "text.h"
#include "title_screen.h"
#include "window.h"

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr size_t kBufferBytes = static_cast<size_t>(kWidth) * kHeight * sizeof(uint16_t);
// The scroll-in lasts 400 frames; the title screen's steady state begins after it.
constexpr int kScrollInFrames = 400;

int picture = -1;
int textColor = 0;
int titleFramesDone = 0;

// Counts a benchmark's allocations and glyphs over its timed loop and reports them per iteration.
class Counted {
public:
    explicit Counted(benchmark::State& state)
        : state_(state),
          allocations_(counting::AllocationsCounted()),
          loaded_(counting::GlyphsLoaded()),
          rendered_(counting::GlyphsRendered()) {
        counting::StartCountingAllocations();
    }
    ~Counted() {
        counting::StopCountingAllocations();
        using benchmark::Counter;
        state_.counters["allocs"] = Counter(counting::AllocationsCounted() - allocations_, Counter::kAvgIterations);
        state_.counters["glyphs"] = Counter(counting::GlyphsLoaded() - loaded_ + counting::GlyphsRendered() - rendered_,
                                            Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    long allocations_, loaded_, rendered_;
};

uint16_t* Pixels() {
    return GetDrawBuffer().pixels;
}

void Memcpy(benchmark::State& state) {
    static std::vector<uint16_t> source(kBufferBytes / 2, 0x1234);
    Counted counted(state);
    for (auto _ : state) {
        memcpy(Pixels(), source.data(), kBufferBytes);
        benchmark::ClobberMemory();
    }
}

// What ClearDrawTarget does to the back buffer.
void Clear(benchmark::State& state) {
    Counted counted(state);
    for (auto _ : state) {
        memset(Pixels(), 0, kBufferBytes);
        benchmark::ClobberMemory();
    }
}

void DrawPicture(benchmark::State& state) {
    const int y = static_cast<int>(state.range(0));
    Counted counted(state);
    for (auto _ : state) {
        DrawImage(0, y, picture, false);
        benchmark::ClobberMemory();
    }
}

void DrawOneText(benchmark::State& state, const char* text, int x, int y) {
    DrawText(x, y, text, textColor, 0);  // its glyphs rasterised and cached before the timed loop
    Counted counted(state);
    for (auto _ : state) {
        DrawText(x, y, text, textColor, 0);
        benchmark::ClobberMemory();
    }
}

// The heaviest frame of the title screen, in the platform's calls: clear, the whole picture, the prompt.
void FrameWork(benchmark::State& state) {
    DrawText(200, 240, game_texts::kClickToStart, textColor, 0);
    Counted counted(state);
    for (auto _ : state) {
        memset(Pixels(), 0, kBufferBytes);
        DrawImage(0, 0, picture, false);
        DrawText(200, 240, game_texts::kClickToStart, textColor, 0);
        benchmark::ClobberMemory();
    }
}

// The game's own frame: UpdateTitleScreen, then ClearDrawTarget's memset (PresentFrame is measured apart,
// as the conversion below). The first 400 frames are the scroll-in, measured once in full.
void TitleFrame(benchmark::State& state) {
    Counted counted(state);
    for (auto _ : state) {
        UpdateTitleScreen();
        memset(Pixels(), 0, kBufferBytes);
        benchmark::ClobberMemory();
        ++titleFramesDone;
    }
}

// The title screen after the scroll-in: the picture at rest and the blinking prompt (stopping the music).
void TitleFrameSteady(benchmark::State& state) {
    while (titleFramesDone < kScrollInFrames) {
        UpdateTitleScreen();
        ++titleFramesDone;
    }
    TitleFrame(state);
}

// The conversion the surface path makes for each frame it shows: the core's widening loop into a 600 x 400
// XRGB8888 surface, the window surface's format on a 24-bit X display.
void ConvertToWindow(benchmark::State& state) {
    static std::vector<uint32_t> window(static_cast<size_t>(kWidth) * kHeight);
    DrawImage(0, 0, picture, false);
    Counted counted(state);
    for (auto _ : state) {
        ConvertRgb565ToXrgb8888(Pixels(), window.data(), window.size());
        benchmark::ClobberMemory();
    }
}

// The same through SDL_BlitSurface, as the surface path did before (and does for formats the core does not
// widen to).
void ConvertToWindowBySdl(benchmark::State& state) {
    static std::vector<uint32_t> window(static_cast<size_t>(kWidth) * kHeight);
    SDL_Surface* from =
        SDL_CreateRGBSurfaceWithFormatFrom(Pixels(), kWidth, kHeight, 16, kWidth * 2, SDL_PIXELFORMAT_RGB565);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(window.data(), kWidth, kHeight, 32, kWidth * 4,
                                                         SDL_PIXELFORMAT_XRGB8888);
    if (!from || !to) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    DrawImage(0, 0, picture, false);
    SDL_BlitSurface(from, nullptr, to, nullptr);  // SDL picks and caches its blitter on the first blit
    {
        Counted counted(state);
        for (auto _ : state) {
            SDL_BlitSurface(from, nullptr, to, nullptr);
            benchmark::ClobberMemory();
        }
    }
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
}

#ifdef HAVE_PIXMAN
// The same through pixman's composite (its SIMD fast paths), the other candidate for the conversion.
void ConvertToWindowByPixman(benchmark::State& state) {
    static std::vector<uint32_t> window(static_cast<size_t>(kWidth) * kHeight);
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(Pixels()), kWidth * 2);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, window.data(), kWidth * 4);
    DrawImage(0, 0, picture, false);
    {
        Counted counted(state);
        for (auto _ : state) {
            pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
            benchmark::ClobberMemory();
        }
    }
    pixman_image_unref(from);
    pixman_image_unref(to);
}
#endif

// The game-over screen's frame in the platform's calls, as the game repeats it for minutes: clear, the text,
// and the present step finding the frame on screen already (the rows of the text compared).
void PresentGameOverFrame(benchmark::State& state) {
    ClearDrawTarget();
    DrawText(230, 200, game_texts::kGameOver, textColor, 0);
    NoteBackBufferOnScreen();
    Counted counted(state);
    for (auto _ : state) {
        ClearDrawTarget();
        DrawText(230, 200, game_texts::kGameOver, textColor, 0);
        if (IsBackBufferOnScreen()) NoteBackBufferFoundOnScreen();
        benchmark::ClobberMemory();
    }
}

// The blinking prompt's frame as the game repeats it while the prompt shows: clear, the picture at y = 0, the
// prompt, and the present step finding the frame on screen already (drawn by the same calls as it).
void PresentPromptFrame(benchmark::State& state) {
    ClearDrawTarget();
    DrawImage(0, 0, picture, false);
    DrawText(200, 240, game_texts::kClickToStart, textColor, 0);
    NoteBackBufferOnScreen();
    Counted counted(state);
    for (auto _ : state) {
        ClearDrawTarget();
        DrawImage(0, 0, picture, false);
        DrawText(200, 240, game_texts::kClickToStart, textColor, 0);
        if (IsBackBufferOnScreen()) NoteBackBufferFoundOnScreen();
        benchmark::ClobberMemory();
    }
}

// The present step's compare at its dearest: a frame on screen already, every row of it written (the picture
// at y = 0 drawn again), compared in full.
void PresentSameFrame(benchmark::State& state) {
    DrawImage(0, 0, picture, false);
    NoteBackBufferOnScreen();
    Counted counted(state);
    for (auto _ : state) {
        GetDrawBuffer();  // every row written
        if (IsBackBufferOnScreen()) NoteBackBufferFoundOnScreen();
        benchmark::ClobberMemory();
    }
}

// What it costs for a new frame, before the X request: the compare (which finds the difference only in the
// last row, the worst case), the conversion, and keeping the frame as the one on screen.
void PresentNewFrame(benchmark::State& state) {
    static std::vector<uint32_t> window(static_cast<size_t>(kWidth) * kHeight);
    const size_t count = static_cast<size_t>(kWidth) * kHeight;
    DrawImage(0, 0, picture, false);
    Counted counted(state);
    for (auto _ : state) {
        Pixels()[count - 1] ^= 1;
        if (!IsBackBufferOnScreen()) {
            ConvertRgb565ToXrgb8888(Pixels(), window.data(), count);
            NoteBackBufferOnScreen();
        }
        benchmark::ClobberMemory();
    }
}

// One buffer of the device's mix (1024 frames) while the music's three voices sound, after `stored` sounds
// have been loaded and released over the run: the mix walks what sounds, so the figure must not grow with it.
void MixBuffer(benchmark::State& state) {
    static int released = 0;
    for (; released < state.range(0); ++released) {
        const int sound = StoreSound(std::vector<int16_t>(64, 1), 1);
        PlaySound(sound, PlayBackground, true);
        DeleteSound(sound);
    }
    for (int voice = 0; voice < 3; ++voice) PlaySound(openingMusic, PlayLoop, true);
    static int16_t out[1024 * 2];
    {
        Counted counted(state);
        for (auto _ : state) {
            MixSounds(out, 1024);
            benchmark::DoNotOptimize(out);
        }
    }
    StopSound(openingMusic);
}

// The sound device's first buffer after a play, as its tap sees it.
struct {
    std::mutex lock;
    std::condition_variable handedOver;
    bool handed = false;
    std::chrono::steady_clock::time_point at;
} firstBuffer;

void NoteFirstBuffer(const int16_t* /*samples*/, int /*frames*/) {
    std::lock_guard<std::mutex> hold(firstBuffer.lock);
    if (firstBuffer.handed) return;
    firstBuffer.handed = true;
    firstBuffer.at = std::chrono::steady_clock::now();
    firstBuffer.handedOver.notify_one();
}

// A sound started while the sound device idles: from PlaySound to the device handing the buffer that begins
// with the sound's first sample to the driver, in real time, this thread asleep meanwhile as the game's would
// be. Between plays (not timed) the sound is stopped and the device left to go idle again. The time is the
// mean over the iterations; worst_ms the longest.
void SoundStartAfterIdle(benchmark::State& state) {
    double worst = 0;
    TapSoundDevice(NoteFirstBuffer);
    for (auto _ : state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!IsSoundDeviceIdle() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!IsSoundDeviceIdle()) {
            state.SkipWithError("the sound device does not idle (none, or a driver that must be fed)");
            break;
        }
        {
            std::lock_guard<std::mutex> hold(firstBuffer.lock);
            firstBuffer.handed = false;
        }
        const auto playedAt = std::chrono::steady_clock::now();
        PlaySound(openingMusic, PlayBackground, true);
        std::chrono::steady_clock::time_point handedAt;
        {
            std::unique_lock<std::mutex> hold(firstBuffer.lock);
            firstBuffer.handedOver.wait(hold, [] { return firstBuffer.handed; });
            handedAt = firstBuffer.at;
        }
        const double seconds = std::chrono::duration<double>(handedAt - playedAt).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        StopSound(openingMusic);
    }
    TapSoundDevice(nullptr);
    state.counters["worst_ms"] = worst * 1000;
}

// Shows that the counters see what they count: one vector and one character not drawn before.
void CheckCounters() {
    const long allocations = counting::AllocationsCounted();
    const long glyphs = counting::GlyphsLoaded() + counting::GlyphsRendered();
    counting::StartCountingAllocations();
    std::vector<int>* probe = new std::vector<int>(16);
    DrawText(0, 0, "\x82\x79", textColor, 0);  // Ｚ, in none of the game's texts
    counting::StopCountingAllocations();
    delete probe;
    printf("Counter check: a new vector and the first Ｚ counted %ld allocations and %ld glyph calls\n",
           counting::AllocationsCounted() - allocations,
           counting::GlyphsLoaded() + counting::GlyphsRendered() - glyphs);
}

void Register() {
    benchmark::RegisterBenchmark("Memcpy", Memcpy);
    benchmark::RegisterBenchmark("Clear", Clear);
    benchmark::RegisterBenchmark("DrawImage", DrawPicture)->ArgName("y")->Arg(0)->Arg(200)->Arg(399)->Arg(400);
    benchmark::RegisterBenchmark("DrawText/click_to_start", DrawOneText, game_texts::kClickToStart, 200, 240);
    benchmark::RegisterBenchmark("DrawText/start_reset", DrawOneText, game_texts::kStartReset, 200, 350);
    benchmark::RegisterBenchmark("DrawText/game_over", DrawOneText, game_texts::kGameOver, 230, 200);
    benchmark::RegisterBenchmark("FrameWork", FrameWork);
    benchmark::RegisterBenchmark("TitleFrame/scroll_in", TitleFrame)->Iterations(kScrollInFrames)->Repetitions(1);
    benchmark::RegisterBenchmark("TitleFrame/click_to_start", TitleFrameSteady);
    benchmark::RegisterBenchmark("ConvertToWindow", ConvertToWindow);
    benchmark::RegisterBenchmark("ConvertToWindow/sdl", ConvertToWindowBySdl);
#ifdef HAVE_PIXMAN
    benchmark::RegisterBenchmark("ConvertToWindow/pixman", ConvertToWindowByPixman);
#endif
    benchmark::RegisterBenchmark("PresentStep/game_over_frame", PresentGameOverFrame);
    benchmark::RegisterBenchmark("PresentStep/prompt_frame", PresentPromptFrame);
    benchmark::RegisterBenchmark("PresentStep/same_frame", PresentSameFrame);
    benchmark::RegisterBenchmark("PresentStep/new_frame", PresentNewFrame);
    benchmark::RegisterBenchmark("MixBuffer", MixBuffer)->ArgName("released")->Arg(0)->Arg(100000);
    benchmark::RegisterBenchmark("SoundStartAfterIdle", SoundStartAfterIdle)->UseManualTime()->Iterations(20);
}

void PrintSummary(const std::map<std::string, summary::Figure>& figures) {
    const double memcpyTime = summary::Nanoseconds(figures, "Memcpy");
    if (memcpyTime <= 0) return;
    printf("\nEach beside a memcpy of the 600 x 400 x 2-byte buffer (%.1f us):\n", memcpyTime / 1000);
    printf("  %-34s %10s %8s %8s %8s\n", "", "us", "x memcpy", "allocs", "glyphs");
    for (const auto& entry : figures) {
        auto counter = [&](const char* name) {
            auto found = entry.second.counters.find(name);
            return found == entry.second.counters.end() ? 0.0 : found->second;
        };
        const double ratio = entry.second.nanoseconds / memcpyTime;
        printf("  %-34s %10.2f %8.3f %8.3f %8.3f\n", entry.first.c_str(), entry.second.nanoseconds / 1000, ratio,
               counter("allocs"), counter("glyphs"));
        summary::Write(entry.first + ".ns", entry.second.nanoseconds);
        summary::Write(entry.first + ".ratio", ratio);
        summary::Write(entry.first + ".allocs", counter("allocs"));
        summary::Write(entry.first + ".glyphs", counter("glyphs"));
        if (entry.second.counters.count("worst_ms")) summary::Write(entry.first + ".worst_ms", counter("worst_ms"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The game runs in the assets folder and names its files relative to it.
    if (chdir(ORUKADEMU_ASSETS) != 0) {
        perror(ORUKADEMU_ASSETS);
        return 1;
    }
    StartSoundDevice();
    StartText();
    picture = LoadImage(game_texts::kPicturePath);
    if (picture < 0) {
        fprintf(stderr, "frame_bench: the picture could not be loaded from %s\n", ORUKADEMU_ASSETS);
        return 1;
    }
    titleBackImage = picture;
    openingMusic = LoadSound(game_texts::kMusicPath, 3, -1);
    GetSoundFrames(openingMusic);  // decoded on a thread of its own: waited for before anything is measured
    textColor = MakeColor(255, 255, 255);
    printf("Picture %d, music %d (SDL audio driver %s)\n", picture, openingMusic,
           SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none");

    CheckCounters();
    Register();
    const auto figures = summary::Run(&argc, argv);
    PrintSummary(figures);
    EndText();
    EndSoundDevice();
    return 0;
}
