// The sound part on Linux: decoding with libmpg123 (from a Shift-JIS path, at other rates and channel counts),
// refusals, running without a device, and what reaches a real SDL device. The loader is checked against the
// core's mixer standing in for a device (the test asks for each buffer); the voices themselves are the core's
// and have tests of their own (tests/core/mixer_test.cpp).
#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "allocation_hooks.h"
#include "crafted_files.h"
#include "core/asset_limits.h"
#include "core/asset_loads.h"
#include "core/mixer.h"
#include "linux/audio_device.h"
#include "log.h"
#include "sound.h"

namespace {
using ::testing::HasSubstr;
using namespace std::chrono_literals;

const std::string kFixtures = FIXTURES "/sound";
const std::string kTone = kFixtures + "/tone.mp3";
// tools/make-test-fixtures-sound.sh makes tone.mp3 from 0.5 s at 44.1 kHz, and the same tone at 22.05 kHz
// mono and 48 kHz stereo; all are a 440 Hz sine 3 dB below full scale.
constexpr int kToneFrames = 22050;
constexpr int kToneCycles = 220;
// One MP3 frame: what a decoder may add or drop at either end.
constexpr int kMp3FrameSamples = 1152;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls a condition until it holds or the deadline passes; whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A path for a temporary file of this process, so that tests run side by side do not share files.
std::string TemporaryPath(const std::string& name) {
    return testing::TempDir() + "sound_test_" + std::to_string(getpid()) + "_" + name;
}

// What a sound is once decoded: played once on the mixer and pulled whole, as a device would.
struct Heard {
    long frames = 0;       // the sound's length at the mixer's rate
    int peak = 0;          // the largest magnitude on either channel
    int risingLeft = 0;    // upward zero crossings of the left channel
    int sideDifference = 0;  // the largest difference between left and right
};

Heard PlayAndListen(int sound) {
    Heard heard;
    heard.frames = GetSoundFrames(sound);
    PlaySound(sound, PlayBackground, true);
    std::vector<int16_t> out(static_cast<size_t>(heard.frames) * 2);
    MixSounds(out.data(), static_cast<int>(heard.frames));
    for (long frame = 0; frame < heard.frames; ++frame) {
        const int left = out[frame * 2], right = out[frame * 2 + 1];
        heard.peak = std::max({heard.peak, std::abs(left), std::abs(right)});
        heard.sideDifference = std::max(heard.sideDifference, std::abs(left - right));
        if (frame > 0 && out[(frame - 1) * 2] < 0 && left >= 0) ++heard.risingLeft;
    }
    return heard;
}

// Leaves the device and mixer closed and the log closed, whatever the test did.
class SoundEnded : public ::testing::Test {
protected:
    void TearDown() override {
        WaitForSoundLoads();  // a sound still decoding logs into this test's log, not the next one's
        EndSoundDevice();
        EndMixer();
        CloseLog();
        std::remove(logPath.c_str());
    }
    const std::string logPath = TemporaryPath("log.txt");
};

// The core's mixer at the device's rate, with the test as its device.
class SoundTest : public SoundEnded {
protected:
    void SetUp() override { StartMixer(44100); }
};

class SoundNoDevice : public SoundEnded {};
class SoundIdle : public SoundEnded {};
class SoundDisk : public SoundEnded {};

TEST_F(SoundTest, DecodesTheWholeMp3FromAShiftJisPath) {
    // As the game names its tunes: a Shift-JIS folder name (音楽 is 89 B9 8A 79) and a '\' before the file.
    const std::string folder = TemporaryPath("音楽");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kTone, folder + "/tone.mp3", std::filesystem::copy_options::overwrite_existing);
    const int tone = LoadSound((TemporaryPath("\x89\xb9\x8a\x79") + "\\tone.mp3").c_str(), 1, 0);
    // Read whole when loaded, the sound needs its file no more.
    std::filesystem::remove_all(folder);
    ASSERT_GT(tone, 0);
    const Heard heard = PlayAndListen(tone);
    EXPECT_NEAR(heard.frames, kToneFrames, kMp3FrameSamples);
    EXPECT_NEAR(heard.risingLeft, kToneCycles, 2);
}

TEST_F(SoundTest, OtherRatesAndMonoComeOutStereoAtTheDevicesRateAndPitch) {
    struct Case {
        const char* file;
        int mixerRate;
        int sideDifference;  // at most: a mono file's one channel goes to both sides as it is
    };
    const Case cases[] = {
        {"tone.mp3", 44100, 500},          {"tone-22k-mono.mp3", 44100, 0}, {"tone-48k.mp3", 44100, 500},
        {"tone-22k-mono.mp3", 48000, 0},   {"tone.mp3", 22050, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on a mixer at " + std::to_string(c.mixerRate) + " Hz");
        EndMixer();
        StartMixer(c.mixerRate);
        const int sound = LoadSound((kFixtures + "/" + c.file).c_str(), 1, 0);
        ASSERT_GT(sound, 0);
        const Heard heard = PlayAndListen(sound);
        // Half a second at the mixer's rate, give or take an MP3 frame at the file's.
        EXPECT_NEAR(heard.frames, c.mixerRate / 2, kMp3FrameSamples * c.mixerRate / 22050);
        EXPECT_NEAR(heard.risingLeft, kToneCycles, 2) << "the pitch is kept";
        EXPECT_LE(heard.sideDifference, c.sideDifference) << "the tone is the same on both sides";
        EXPECT_GT(heard.peak, 16000);
        EXPECT_LT(heard.peak, 32767);
    }
}

TEST_F(SoundTest, RefusesWhatIsNoSoundAndLogsThePath) {
    // Past the size any file is read at, without taking the disk space.
    const std::string huge = TemporaryPath("huge-file.mp3");
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, (64u << 20) + 1);
    struct Case {
        const char* what;
        std::string path;
        int voices;
        const char* reason;  // part of the logged reason
    };
    const Case cases[] = {
        {"missing file", kFixtures + "/missing.mp3", 1, "No such file"},
        {"empty file", kFixtures + "/empty.mp3", 1, "empty"},
        {"folder", kFixtures, 1, "folder"},
        {"random bytes", kFixtures + "/random.mp3", 1, "it is not MP3"},
        {"MP3 tag frame then bytes that are no frames", kFixtures + "/damaged.mp3", 1, ""},
        {"text", kFixtures + "/text.mp3", 1, "it is not MP3"},
        {"another format", kFixtures + "/wave.mp3", 1, "it is not MP3"},
        {"a four-channel WAV that once overflowed SDL's converter", kFixtures + "/four-channel-wave.mp3", 1,
         "it is not MP3"},
        {"a header claiming hours", kFixtures + "/endless.mp3", 1, "it lasts 54782 s, more than the 600 s a sound may last"},
        {"no voices", kTone, 0, "voices"},
        {"a file over the size any file is read at", huge, 1, "the file is larger than 67108864 bytes"},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.what);
        ASSERT_EQ(OpenLog(logPath.c_str()), 0);
        EXPECT_EQ(LoadSound(refused.path.c_str(), refused.voices, 0), -1);
        CloseLog();
        EXPECT_THAT(ReadWhole(logPath), HasSubstr("could not load \"" + refused.path + "\": "));
        EXPECT_THAT(ReadWhole(logPath), HasSubstr(refused.reason));
    }
    std::remove(huge.c_str());
}

TEST_F(SoundTest, RefusesASoundLongerThanTenMinutesWhateverItsHeaderClaims) {
    for (const CraftedSoundCase& c : kCraftedSoundCases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.claimedFrames << " claimed");
        const std::vector<unsigned char> stream = MakeSilentMp3(c.frames, c.claimedFrames);
        ASSERT_EQ(OpenLog(logPath.c_str()), 0);
        const int sound = LoadSoundFromMemory(stream.data(), stream.size(), 1, "crafted.mp3");
        CloseLog();
        if (c.loaded) {
            EXPECT_GT(sound, 0) << ReadWhole(logPath);
            EXPECT_NEAR(GetSoundFrames(sound) / 44100.0, c.frames * 0.072, 0.2);
            DeleteSound(sound);
        } else {
            EXPECT_EQ(sound, -1);
            EXPECT_THAT(ReadWhole(logPath), HasSubstr("more than the 600 s a sound may last"));
        }
    }
}

// Found by the fuzzer: a header claiming 65535 frames, 1712 s in the first frame's format, then a free-format
// frame libmpg123 finds no length for, and layer I frames at 48 kHz, in whose format it reckons the claim:
// 524 s. It plays them; the Windows build, reading the claim in the core, must not refuse it for that claim.
// The file's first frames are checked when it is loaded, the rest decoded on a thread: bytes past them that are
// no frames end the sound where they begin, logged when the decode is done; the handle plays what came.
TEST_F(SoundTest, AFileDamagedPastItsFirstFramesIsLoggedWhenItsDecodeEnds) {
    std::string bytes = ReadWhole(kTone);
    const size_t kept = bytes.size() / 4;
    for (size_t i = kept; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    const std::string path = TemporaryPath("damaged-tone.mp3");
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(OpenLog(logPath.c_str()), 0);
    const int sound = LoadSound(path.c_str(), 1, 0);
    ASSERT_GT(sound, 0);
    ASSERT_EQ(PlaySound(sound, PlayBackground, true), 0);
    WaitForSoundLoads();
    CloseLog();
    std::remove(path.c_str());
    EXPECT_THAT(ReadWhole(logPath), HasSubstr("Sound: loaded \"" + path + "\""));
    const long frames = GetSoundFrames(sound);
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, kToneFrames / 2);
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    MixSounds(out.data(), static_cast<int>(frames));
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
}

TEST_F(SoundTest, PlaysAStreamWhoseFormatChangesAfterItsFirstFrame) {
    const std::string path = kFixtures + "/format-change.mp3";
    ASSERT_EQ(OpenLog(logPath.c_str()), 0);
    const int sound = LoadSound(path.c_str(), 1, 0);
    CloseLog();
    ASSERT_GT(sound, 0) << ReadWhole(logPath);
    EXPECT_NEAR(GetSoundFrames(sound) / 44100.0, 0.137, 0.01);
    DeleteSound(sound);
    // What the Windows loader reads of its claim: nothing it could tell the length by.
    const std::string bytes = ReadWhole(path);
    EXPECT_EQ(ReadMp3ClaimedSeconds(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 0);
}

TEST_F(SoundTest, OutOfMemoryIsARefusalNotAnAbort) {
    const std::vector<unsigned char> stream = MakeSilentMp3(100, 100);
    ASSERT_EQ(OpenLog(logPath.c_str()), 0);
    refuseAllocationsFrom = 256 << 10;
    const int sound = LoadSoundFromMemory(stream.data(), stream.size(), 1, "crafted.mp3");
    refuseAllocationsFrom = 0;
    CloseLog();
    EXPECT_EQ(sound, -1);
    EXPECT_THAT(ReadWhole(logPath), HasSubstr("could not load \"crafted.mp3\": there is not memory enough"));
}

TEST_F(SoundNoDevice, RunsSilentThenGetsSoundOnceThereIsADevice) {
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    ASSERT_EQ(OpenLog(logPath.c_str()), 0);
    EXPECT_EQ(StartSoundDevice(), -1);
    EXPECT_EQ(LoadSound(kTone.c_str(), 1, 0), -1);
    EXPECT_EQ(GetMixerRate(), 0);
    for (int handle : {-1, 1}) {
        EXPECT_EQ(PlaySound(handle, PlayLoop, true), -1);
        EXPECT_EQ(StopSound(handle), -1);
        EXPECT_EQ(CheckSoundPlaying(handle), -1);
        EXPECT_EQ(DeleteSound(handle), -1);
    }
    EndSoundDevice();
    CloseLog();
    const std::string log = ReadWhole(logPath);
    EXPECT_THAT(log, HasSubstr("No sound device"));
    EXPECT_THAT(log, HasSubstr("could not load \"" + kTone + "\": there is no sound device"));

    // Started again after each end, the device works each time.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(StartSoundDevice(), 0);
        const int tone = LoadSound(kTone.c_str(), 2, 0);
        ASSERT_GT(tone, 0);
        ASSERT_EQ(PlaySound(tone, PlayLoop, true), 0);
        EXPECT_EQ(CheckSoundPlaying(tone), 1);
        EndSoundDevice();
        EXPECT_EQ(CheckSoundPlaying(tone), -1);
    }
}

// Every buffer the device hands to the driver, as its tap sees them, and when the first of them came.
struct Handed {
    std::mutex lock;
    std::vector<int16_t> samples;
    std::chrono::steady_clock::time_point firstAt;
} handed;

void NoteHanded(const int16_t* samples, int frames) {
    std::lock_guard<std::mutex> hold(handed.lock);
    if (handed.samples.empty()) handed.firstAt = std::chrono::steady_clock::now();
    handed.samples.insert(handed.samples.end(), samples, samples + static_cast<size_t>(frames) * 2);
}

// The threads of this process other than the calling one, each with whether it sleeps and how often it has
// been switched out so far (voluntary and nonvoluntary): a thread that wakes is switched out again.
struct OtherThreads {
    bool allAsleep = true;
    long switches = 0;
};
OtherThreads ReadOtherThreads() {
    OtherThreads threads;
    const std::string self = std::to_string(syscall(SYS_gettid));
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* task = tasks ? readdir(tasks) : nullptr) {
        const std::string id = task->d_name;
        if (id == "." || id == ".." || id == self) continue;
        const std::string status = ReadWhole("/proc/self/task/" + id + "/status");
        threads.allAsleep = threads.allAsleep && status.find("State:\tS") != std::string::npos;
        for (const char* field : {"\nvoluntary_ctxt_switches:", "\nnonvoluntary_ctxt_switches:"}) {
            const size_t at = status.find(field);
            if (at != std::string::npos) threads.switches += std::atol(status.c_str() + at + std::strlen(field));
        }
    }
    if (tasks) closedir(tasks);
    return threads;
}

TEST_F(SoundIdle, NoThreadWakesWhileNothingSoundsAndASoundThenReachesTheDeviceFromItsFirstSample) {
    // What the tone is, mixed by the mixer alone from its first frame.
    StartMixer(44100);
    const int alone = LoadSound(kTone.c_str(), 1, 0);
    ASSERT_GT(alone, 0);
    std::vector<int16_t> tone(static_cast<size_t>(GetSoundFrames(alone)) * 2);
    PlaySound(alone, PlayBackground, true);
    MixSounds(tone.data(), static_cast<int>(tone.size() / 2));
    EndMixer();

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(StartSoundDevice(), 0);
    const int sound = LoadSound(kTone.c_str(), 1, 0);
    ASSERT_GT(sound, 0);
    TapSoundDevice(NoteHanded);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The device goes idle once it has handed over a few silent buffers, its thread asleep.
        ASSERT_TRUE(WaitUntil([] { return IsSoundDeviceIdle() && ReadOtherThreads().allAsleep; }, 10s));
        const OtherThreads before = ReadOtherThreads();
        size_t handedBefore;
        {
            std::lock_guard<std::mutex> hold(handed.lock);
            handedBefore = handed.samples.size();
        }
        std::this_thread::sleep_for(300ms);  // long enough for a dozen buffers
        EXPECT_EQ(ReadOtherThreads().switches, before.switches) << "a thread woke while nothing sounded";
        EXPECT_TRUE(IsSoundDeviceIdle());
        {
            std::lock_guard<std::mutex> hold(handed.lock);
            EXPECT_EQ(handed.samples.size(), handedBefore) << "buffers were asked for while the device idled";
            handed.samples.clear();
        }

        const auto playedAt = std::chrono::steady_clock::now();
        ASSERT_EQ(PlaySound(sound, PlayBackground, true), 0);
        ASSERT_TRUE(WaitUntil([] { return !IsSoundDeviceIdle(); }, 5s));
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> hold(handed.lock);
            return handed.samples.size() >= tone.size() + 1024 * 2;
        }, 10s));
        std::lock_guard<std::mutex> hold(handed.lock);
        // The first buffer after the wake begins with the tone's first sample; the tone follows whole, then
        // silence.
        std::vector<int16_t> expected = tone;
        expected.resize(handed.samples.size(), 0);
        EXPECT_TRUE(handed.samples == expected) << "the tone did not reach the device sample for sample";
        const double latency = std::chrono::duration<double, std::milli>(handed.firstAt - playedAt).count();
        std::printf("A sound played while the device idled: its first sample handed to the driver %.3f ms after "
                    "PlaySound\n", latency);
        RecordProperty("first_sample_ms_round_" + std::to_string(round), std::to_string(latency));
        handed.samples.clear();
    }
    TapSoundDevice(nullptr);
}

TEST_F(SoundDisk, APlayedToneReachesTheDeviceWholeAndUnclipped) {
    // SDL's disk driver writes what the mixer mixes to a raw file, in real time.
    const std::string raw = TemporaryPath("disk.raw");
    std::remove(raw.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_EQ(StartSoundDevice(), 0);
    int rate = 0, bits = 0, channels = 0;
    ASSERT_TRUE(GetSoundDeviceFormat(&rate, &bits, &channels));
    ASSERT_EQ(rate, 44100);
    ASSERT_EQ(bits, 16);
    ASSERT_EQ(channels, 2);
    const int tone = LoadSound(kTone.c_str(), 1, 0);
    ASSERT_GT(tone, 0);
    ASSERT_EQ(PlaySound(tone, PlayBackground, true), 0);
    ASSERT_TRUE(WaitUntil([&] { return CheckSoundPlaying(tone) == 0; }, 10s));
    // Closing the device lets the driver write its last buffer and close the file.
    EndSoundDevice();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const std::string bytes = ReadWhole(raw);
    std::remove(raw.c_str());
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    long first = -1, last = -1;
    int peak = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int magnitude = std::abs(static_cast<int>(samples[i]));
        if (magnitude > peak) peak = magnitude;
        if (magnitude == 0) continue;
        if (first < 0) first = static_cast<long>(i / 2);
        last = static_cast<long>(i / 2);
    }
    ASSERT_GE(first, 0) << "only silence reached the device";
    EXPECT_NEAR(last - first + 1, kToneFrames, kMp3FrameSamples);
    // The fixture's sine is 3 dB below full scale.
    EXPECT_GT(peak, 16000);
    EXPECT_LT(peak, 32767);
}
}  // namespace
