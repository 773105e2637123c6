// The sound part on SDL_mixer: decoding, voices, stopping, refusals, running without a device, and what
// reaches the device, checked through SDL_mixer's own view of its channels.
#include <SDL.h>
#include <SDL_mixer.h>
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

#include <unistd.h>

#include "internal/parts.h"
#include "log.h"
#include "sound.h"

namespace {
using ::testing::HasSubstr;
using namespace std::chrono_literals;

const std::string kFixtures = FIXTURES "/sound";
const std::string kTone = kFixtures + "/tone.mp3";
// tools/make-test-fixtures-sound.sh makes tone.mp3 from 0.5 s at 44.1 kHz.
constexpr int kToneFrames = 22050;
// One MP3 frame: what a decoder may add or drop at either end.
constexpr int kMp3FrameSamples = 1152;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mixer channels that sound now.
std::vector<int> PlayingChannels() {
    std::vector<int> playing;
    const int total = Mix_AllocateChannels(-1);
    for (int channel = 0; channel < total; ++channel) {
        if (Mix_Playing(channel)) playing.push_back(channel);
    }
    return playing;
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

// The channels SDL_mixer reports as finished (halted or run out), in order.
struct {
    std::mutex lock;
    std::vector<int> channels;
} finished;

void RecordFinished(int channel) {
    std::lock_guard<std::mutex> hold(finished.lock);
    finished.channels.push_back(channel);
}

// Records from now on, forgetting what earlier tests saw.
void RecordFinishedChannels() {
    {
        std::lock_guard<std::mutex> hold(finished.lock);
        finished.channels.clear();
    }
    Mix_ChannelFinished(RecordFinished);
}

std::vector<int> FinishedChannels() {
    std::lock_guard<std::mutex> hold(finished.lock);
    return finished.channels;
}

// A path for a temporary file of this process, so that tests run side by side do not share files.
std::string TemporaryPath(const std::string& name) {
    return testing::TempDir() + "sound_test_" + std::to_string(getpid()) + "_" + name;
}

// Leaves the device closed, the log closed and no callback set, whatever the test did.
class SoundEnded : public ::testing::Test {
protected:
    void TearDown() override {
        EndSoundDevice();
        Mix_ChannelFinished(nullptr);
        CloseLog();
        std::remove(logPath.c_str());
    }
    const std::string logPath = TemporaryPath("log.txt");
};

// A device on SDL's dummy driver, which consumes samples in real time and plays nothing aloud.
class SoundTest : public SoundEnded {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(StartSoundDevice(), 0);
    }
};

class SoundNoDevice : public SoundEnded {};
class SoundDisk : public SoundEnded {};

TEST_F(SoundTest, DecodesTheWholeMp3FromAShiftJisPath) {
    // As the game names its tunes: a Shift-JIS folder name (音楽 is 89 B9 8A 79) and a '\' before the file.
    const std::string folder = TemporaryPath("音楽");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kTone, folder + "/tone.mp3", std::filesystem::copy_options::overwrite_existing);
    const int tone = LoadSound((TemporaryPath("\x89\xb9\x8a\x79") + "\\tone.mp3").c_str(), 1, 0);
    // Decoded whole when loaded, the sound needs its file no more.
    std::filesystem::remove_all(folder);
    ASSERT_GT(tone, 0);

    ASSERT_EQ(PlaySound(tone, PlayLoop, true), 0);
    const std::vector<int> playing = PlayingChannels();
    ASSERT_EQ(playing.size(), 1u);
    const Mix_Chunk* chunk = Mix_GetChunk(playing[0]);
    ASSERT_NE(chunk, nullptr);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
    const int frameBytes = channels * SDL_AUDIO_BITSIZE(format) / 8;
    EXPECT_NEAR(static_cast<double>(chunk->alen) / frameBytes,
                static_cast<double>(kToneFrames) * frequency / 44100, kMp3FrameSamples);
}

TEST_F(SoundTest, PlaysCycleThroughItsOwnVoicesAndStopSilencesThem) {
    // Another sound plays throughout on a voice of its own, untouched by what follows.
    const int other = LoadSound(kTone.c_str(), 1, 0);
    const int tone = LoadSound(kTone.c_str(), 3, 0);
    ASSERT_GT(other, 0);
    ASSERT_GT(tone, 0);
    ASSERT_NE(other, tone);
    ASSERT_EQ(PlaySound(other, PlayLoop, true), 0);
    const std::vector<int> otherVoice = PlayingChannels();
    ASSERT_EQ(otherVoice.size(), 1u);
    RecordFinishedChannels();

    // Looping, so that no voice ends by itself while the test looks.
    std::vector<int> voices;
    for (int play = 1; play <= 3; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        const std::vector<int> before = PlayingChannels();
        ASSERT_EQ(PlaySound(tone, PlayLoop, true), 0);
        std::vector<int> started;
        for (int channel : PlayingChannels()) {
            if (std::find(before.begin(), before.end(), channel) == before.end()) started.push_back(channel);
        }
        ASSERT_EQ(started.size(), 1u);
        EXPECT_NE(Mix_GetChunk(started[0]), Mix_GetChunk(otherVoice[0]));
        voices.push_back(started[0]);
    }
    EXPECT_EQ(PlayingChannels().size(), 4u);
    EXPECT_EQ(Mix_GetChunk(voices[1]), Mix_GetChunk(voices[0]));
    EXPECT_EQ(Mix_GetChunk(voices[2]), Mix_GetChunk(voices[0]));
    EXPECT_TRUE(FinishedChannels().empty());

    // The fourth play wraps to the first voice: stopped, then started again; the others go on.
    ASSERT_EQ(PlaySound(tone, PlayLoop, false), 0);
    EXPECT_EQ(FinishedChannels(), std::vector<int>{voices[0]});
    EXPECT_EQ(PlayingChannels().size(), 4u);
    EXPECT_EQ(CheckSoundPlaying(tone), 1);

    EXPECT_EQ(StopSound(tone), 0);
    EXPECT_EQ(CheckSoundPlaying(tone), 0);
    EXPECT_EQ(PlayingChannels(), otherVoice);
    EXPECT_EQ(CheckSoundPlaying(other), 1);
    // Stopping what is silent changes nothing.
    EXPECT_EQ(StopSound(tone), 0);
    EXPECT_EQ(FinishedChannels().size(), 4u);
}

TEST_F(SoundTest, BackgroundPlaysOnceWhileALoopGoesOn) {
    const int looped = LoadSound(kTone.c_str(), 1, 0);
    const int once = LoadSound(kTone.c_str(), 1, 0);
    ASSERT_GT(looped, 0);
    ASSERT_GT(once, 0);
    ASSERT_EQ(PlaySound(looped, PlayLoop, true), 0);
    ASSERT_EQ(PlaySound(once, PlayBackground, true), 0);
    EXPECT_EQ(CheckSoundPlaying(once), 1);
    // The loop started first, so by the time the single play has ended the loop has passed its end too.
    ASSERT_TRUE(WaitUntil([&] { return CheckSoundPlaying(once) == 0; }, 10s));
    EXPECT_EQ(CheckSoundPlaying(looped), 1);
    EXPECT_EQ(PlayingChannels().size(), 1u);
}

TEST_F(SoundTest, DeletedSoundFallsSilentAndItsHandleStaysInvalid) {
    const int kept = LoadSound(kTone.c_str(), 1, 0);
    const int deleted = LoadSound(kTone.c_str(), 2, 0);
    ASSERT_GT(kept, 0);
    ASSERT_GT(deleted, 0);
    ASSERT_EQ(PlaySound(kept, PlayLoop, true), 0);
    ASSERT_EQ(PlaySound(deleted, PlayLoop, true), 0);
    ASSERT_EQ(PlaySound(deleted, PlayLoop, true), 0);
    ASSERT_EQ(PlayingChannels().size(), 3u);

    EXPECT_EQ(DeleteSound(deleted), 0);
    EXPECT_EQ(PlayingChannels().size(), 1u);
    EXPECT_EQ(CheckSoundPlaying(kept), 1);
    const int later = LoadSound(kTone.c_str(), 1, 0);
    EXPECT_GT(later, 0);
    EXPECT_NE(later, deleted);
    for (int handle : {deleted, -1, 0, 9999}) {
        SCOPED_TRACE("handle " + std::to_string(handle));
        EXPECT_EQ(PlaySound(handle, PlayBackground, true), -1);
        EXPECT_EQ(StopSound(handle), -1);
        EXPECT_EQ(CheckSoundPlaying(handle), -1);
        EXPECT_EQ(DeleteSound(handle), -1);
    }
    EXPECT_EQ(PlayingChannels().size(), 1u);
}

TEST_F(SoundTest, RefusesWhatIsNoSoundAndLogsThePath) {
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
        {"a header claiming hours", kFixtures + "/endless.mp3", 1, "s a sound may last"},
        {"no voices", kTone, 0, "voices"},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.what);
        ASSERT_EQ(OpenLog(logPath.c_str()), 0);
        EXPECT_EQ(LoadSound(refused.path.c_str(), refused.voices, 0), -1);
        CloseLog();
        EXPECT_THAT(ReadWhole(logPath), HasSubstr("could not load \"" + refused.path + "\": "));
        EXPECT_THAT(ReadWhole(logPath), HasSubstr(refused.reason));
    }
    EXPECT_TRUE(PlayingChannels().empty());
}

TEST_F(SoundNoDevice, RunsSilentThenGetsSoundOnceThereIsADevice) {
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    ASSERT_EQ(OpenLog(logPath.c_str()), 0);
    EXPECT_EQ(StartSoundDevice(), -1);
    EXPECT_EQ(LoadSound(kTone.c_str(), 1, 0), -1);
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

TEST_F(SoundDisk, APlayedToneReachesTheDeviceWholeAndUnclipped) {
    // SDL's disk driver writes what the mixer mixes to a raw file, in real time.
    const std::string raw = TemporaryPath("disk.raw");
    std::remove(raw.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_EQ(StartSoundDevice(), 0);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
    ASSERT_EQ(frequency, 44100);
    ASSERT_EQ(format, AUDIO_S16SYS);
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
