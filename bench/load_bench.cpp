// The game's start-up loads, each beside the decoder's own tool on the same file:
//   LoadImage of the title picture     beside  djpeg -outfile /dev/null (a process per run), and libjpeg alone
//   LoadSound of the opening tune      beside  mpg123 -q -w /dev/null (a process per run), and libmpg123 alone
//   StartText (fontconfig match, face load), and the first DrawText (rasterising its glyphs)
// A process that does nothing (/bin/true) is timed too: the part of a tool's figure that is only exec.
// Sound runs on SDL's dummy audio driver (unless SDL_AUDIODRIVER says otherwise), which still decodes in full.
// Usage: load_bench [--summary_out=FILE] [Google Benchmark flags]
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef HAVE_LIBMPG123
#include <mpg123.h>
#endif

#include "counting_hooks.h"
#include "game_texts.h"
#include "image.h"
#include "linux/tools_seam.h"
#include "core/mixer.h"
#include "sound.h"
#include "summary.h"
#include "text.h"

extern char** environ;

namespace {

std::vector<unsigned char> ReadWhole(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs a program to its end with standard output and error going to /dev/null; its exit status.
int RunProcess(std::vector<const char*> arguments) {
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    if (posix_spawnp(&pid, arguments[0], &actions, nullptr, const_cast<char* const*>(arguments.data()), environ) ==
        0) {
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void TimeProcess(benchmark::State& state, std::vector<const char*> arguments) {
    if (RunProcess(arguments) != 0) {
        state.SkipWithError((std::string(arguments[0]) + " failed or is not installed").c_str());
        return;
    }
    for (auto _ : state) RunProcess(arguments);
}

void LoadPicture(benchmark::State& state) {
    for (auto _ : state) {
        const int picture = LoadImage(game_texts::kPicturePath);
        if (picture < 0) {
            state.SkipWithError("LoadImage failed");
            return;
        }
        state.PauseTiming();
        DeleteImage(picture);
        state.ResumeTiming();
    }
}

// libjpeg's own decode of the file's bytes to 8-bit RGB, with nothing around it.
void LibjpegDecode(benchmark::State& state) {
    const std::vector<unsigned char> bytes = ReadWhole(game_texts::kPicturePathUtf8);
    std::vector<unsigned char> rgb;
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const size_t stride = static_cast<size_t>(info.output_width) * info.output_components;
        rgb.resize(stride * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = rgb.data() + stride * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(rgb.data());
    }
}

void LoadMusic(benchmark::State& state) {
    for (auto _ : state) {
        const int sound = LoadSound(game_texts::kMusicPath, 3, -1);
        if (sound < 0) {
            state.SkipWithError("LoadSound failed (no sound device?)");
            return;
        }
        // LoadSound returns once the file is read and its first frames checked; the rest is decoded on a
        // thread of its own, which this waits for.
        if (GetSoundFrames(sound) <= 0) {
            state.SkipWithError("the tune could not be decoded");
            return;
        }
        state.PauseTiming();
        DeleteSound(sound);
        state.ResumeTiming();
    }
}

#ifdef HAVE_LIBMPG123
// libmpg123's own decode of the file's bytes to 16-bit PCM, with nothing around it.
void Libmpg123Decode(benchmark::State& state) {
    const std::vector<unsigned char> bytes = ReadWhole(game_texts::kMusicPathUtf8);
    std::vector<unsigned char> pcm(1 << 16);
    mpg123_init();
    long decoded = 0;
    for (auto _ : state) {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_open_feed(handle);
        mpg123_feed(handle, bytes.data(), bytes.size());
        decoded = 0;
        size_t done = 0;
        int result;
        do {
            result = mpg123_read(handle, pcm.data(), pcm.size(), &done);
            decoded += static_cast<long>(done);
        } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
        mpg123_delete(handle);
    }
    state.counters["pcm_bytes"] = static_cast<double>(decoded);
}
#endif

void StartTextOnce(benchmark::State& state) {
    for (auto _ : state) {
        StartText();
        state.PauseTiming();
        EndText();
        state.ResumeTiming();
    }
}

// The first DrawText after StartText: every glyph of the prompt rasterised and cached.
void FirstDrawText(benchmark::State& state) {
    static uint16_t color = 0xFFFF;
    const long before = counting::GlyphsRendered();
    for (auto _ : state) {
        state.PauseTiming();
        StartText();
        state.ResumeTiming();
        DrawText(200, 240, game_texts::kClickToStart, color, 0);
        state.PauseTiming();
        EndText();
        state.ResumeTiming();
    }
    state.counters["glyphs"] =
        benchmark::Counter(counting::GlyphsRendered() - before, benchmark::Counter::kAvgIterations);
}

void Register() {
    const char* picture = game_texts::kPicturePathUtf8;
    const char* music = game_texts::kMusicPathUtf8;
    benchmark::RegisterBenchmark("LoadImage", LoadPicture)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LibjpegDecode", LibjpegDecode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DjpegProcess", TimeProcess,
                                 std::vector<const char*>{"djpeg", "-outfile", "/dev/null", picture})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("LoadSound", LoadMusic)->Unit(benchmark::kMillisecond);
#ifdef HAVE_LIBMPG123
    benchmark::RegisterBenchmark("Libmpg123Decode", Libmpg123Decode)->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("Mpg123Process", TimeProcess,
                                 std::vector<const char*>{"mpg123", "-q", "-w", "/dev/null", music})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("TrueProcess", TimeProcess, std::vector<const char*>{"/bin/true"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Each iteration starts fontconfig afresh; a fixed count keeps the untimed set-up from taking minutes.
    benchmark::RegisterBenchmark("StartText", StartTextOnce)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("FirstDrawText", FirstDrawText)->Unit(benchmark::kMillisecond)->Iterations(40);
}

void PrintSummary(const std::map<std::string, summary::Figure>& figures) {
    auto ms = [&](const char* name) { return summary::Nanoseconds(figures, name) / 1e6; };
    auto line = [&](const char* what, const char* name, const char* beside) {
        const double own = ms(name), other = ms(beside);
        if (own <= 0) return;
        if (other > 0) {
            printf("  %-16s %8.3f ms   %-16s %8.3f ms   ratio %.2f\n", what, own, beside, other, own / other);
        } else {
            printf("  %-16s %8.3f ms\n", what, own);
        }
    };
    printf("\nThe game's loads beside the decoders' own tools and libraries:\n");
    line("LoadImage", "LoadImage", "DjpegProcess");
    line("LoadImage", "LoadImage", "LibjpegDecode");
    line("LoadSound", "LoadSound", "Mpg123Process");
    line("LoadSound", "LoadSound", "Libmpg123Decode");
    line("TrueProcess", "TrueProcess", "");
    line("StartText", "StartText", "");
    line("FirstDrawText", "FirstDrawText", "");
    for (const auto& entry : figures) summary::Write(entry.first + ".ms", entry.second.nanoseconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(ORUKADEMU_ASSETS) != 0) {
        perror(ORUKADEMU_ASSETS);
        return 1;
    }
    if (StartSoundDevice() != 0) fprintf(stderr, "load_bench: no sound device; LoadSound will be skipped\n");
    printf("SDL audio driver %s\n", SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none");
    Register();
    const auto figures = summary::Run(&argc, argv);
    PrintSummary(figures);
    EndText();
    EndSoundDevice();
    return 0;
}
