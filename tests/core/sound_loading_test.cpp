// LoadSound's steps around a system's decoder, with a fake reader and decoder: a file whose first frames pass
// the decoder's check gets its handle at once and is decoded on a thread, which the test holds back until it
// lets it go; the mixer stands in for the device (the test asks for each buffer). Sounds are ramps (left =
// frame + 1), so an output sample tells where a voice stands.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/asset_loading.h"
#include "core/mixer.h"
#include "crafted_files.h"
#include "sound.h"

namespace {

constexpr int kFrames = 3000;

// What the fake decoder does once it is let go.
enum class Decoded { Ramp, Error, NoMemory, Nothing };

// Shared by the test and the decoding thread.
struct {
    std::mutex lock;
    std::condition_variable changed;
    bool released = true;  // the decoder may finish
    bool decoding = false;  // the decoder has been called and waits to be let go
    int decodes = 0;
    Decoded outcome = Decoded::Ramp;
    std::vector<std::string> lines;  // what was logged
} fake;

int RecordLine(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::lock_guard<std::mutex> hold(fake.lock);
    fake.lines.push_back(line);
    return 0;
}

AssetFile ReadSilentMp3(const char* shiftJisPath, size_t /*maxBytes*/) {
    AssetFile file;
    file.path = shiftJisPath;
    file.bytes = MakeSilentMp3(20, 0);
    return file;
}

DecodedSound DecodeWhenLetGo(const unsigned char* /*bytes*/, size_t /*size*/) {
    std::unique_lock<std::mutex> hold(fake.lock);
    ++fake.decodes;
    fake.decoding = true;
    fake.changed.notify_all();
    fake.changed.wait(hold, [] { return fake.released; });
    DecodedSound sound;
    sound.rate = 44100;
    sound.channels = 2;
    switch (fake.outcome) {
        case Decoded::Ramp:
            for (int i = 0; i < kFrames; ++i) {
                sound.samples.push_back(static_cast<int16_t>(i + 1));
                sound.samples.push_back(static_cast<int16_t>(i + 1));
            }
            break;
        case Decoded::Error: sound.error = "its frames past the first could not be decoded"; break;
        case Decoded::NoMemory: throw std::bad_alloc();
        case Decoded::Nothing: sound.samples = {7}; break;
    }
    return sound;
}

void KeepRate(DecodedSound* /*sound*/, int /*rate*/) {}

bool PassCheck(const unsigned char*, size_t, std::string*) {
    return true;
}

bool FailCheck(const unsigned char*, size_t, std::string* reason) {
    *reason = "it is not a sound that can be decoded (its first frame is damaged)";
    return false;
}

const SoundDecoder kDecoder = {DecodeWhenLetGo, KeepRate, nullptr, PassCheck};

std::vector<int16_t> Pull(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 12345);
    MixSounds(out.data(), frames);
    return out;
}

bool Logged(const std::string& line) {
    std::lock_guard<std::mutex> hold(fake.lock);
    for (const std::string& logged : fake.lines) {
        if (logged == line) return true;
    }
    return false;
}

// Whether this system runs threads (the page's tests run without): where it does not, a sound is decoded at
// once whatever the decoder, and the tests that hold a decode back have nothing to hold.
bool CanStartThreads() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

class SoundLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanStartThreads()) GTEST_SKIP() << "no threads here: sounds are decoded at once";
        StartMixer(44100);
        std::lock_guard<std::mutex> hold(fake.lock);
        fake.released = false;
        fake.decoding = false;
        fake.decodes = 0;
        fake.outcome = Decoded::Ramp;
        fake.lines.clear();
    }
    void TearDown() override {
        LetDecoderGo();
        WaitForSoundLoads();
        EndMixer();
    }
    static void WaitUntilDecoding() {
        std::unique_lock<std::mutex> hold(fake.lock);
        fake.changed.wait(hold, [] { return fake.decoding; });
    }
    static void LetDecoderGo() {
        std::lock_guard<std::mutex> hold(fake.lock);
        fake.released = true;
        fake.changed.notify_all();
    }
};

TEST_F(SoundLoadingTest, ASoundPlayedBeforeItsDecodeIsDoneSoundsFromItsFirstSampleOnceItComes) {
    const int sound = LoadSoundFile("music.mp3", 2, ReadSilentMp3, kDecoder, RecordLine);
    ASSERT_GT(sound, 0);
    WaitUntilDecoding();
    // Played while the decoder still works: it counts as sounding, and the device gets silence meanwhile.
    ASSERT_EQ(PlaySound(sound, PlayBackground, true), 0);
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    EXPECT_EQ(CountSoundingVoices(), 1);
    for (int16_t sample : Pull(512)) EXPECT_EQ(sample, 0);
    LetDecoderGo();
    EXPECT_EQ(GetSoundFrames(sound), kFrames);  // waits for the samples
    WaitForSoundLoads();
    const std::vector<int16_t> out = Pull(kFrames);
    for (int frame : {0, 1, kFrames - 1}) EXPECT_EQ(out[static_cast<size_t>(frame) * 2], frame + 1) << frame;
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
    EXPECT_TRUE(Logged("Sound: loaded \"music.mp3\" (0.07 s, 2 voices) as sound " + std::to_string(sound)));
}

TEST_F(SoundLoadingTest, ASoundThatFailsPastItsFirstFramesIsLoggedAndItsHandleIsAsADeletedOne) {
    struct Case {
        Decoded outcome;
        const char* reason;
    };
    const Case cases[] = {
        {Decoded::Error, "its frames past the first could not be decoded"},
        {Decoded::NoMemory, "there is not memory enough to decode it"},
        {Decoded::Nothing, "it holds no sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        {
            std::lock_guard<std::mutex> hold(fake.lock);
            fake.outcome = c.outcome;
            fake.released = false;
        }
        const int sound = LoadSoundFile("music.mp3", 1, ReadSilentMp3, kDecoder, RecordLine);
        ASSERT_GT(sound, 0);
        ASSERT_EQ(PlaySound(sound, PlayLoop, true), 0);
        LetDecoderGo();
        WaitForSoundLoads();
        EXPECT_TRUE(Logged(std::string("Sound: could not load \"music.mp3\": ") + c.reason));
        EXPECT_EQ(CountSoundingVoices(), 0);
        for (int16_t sample : Pull(256)) EXPECT_EQ(sample, 0);
        EXPECT_EQ(GetSoundFrames(sound), -1);
        EXPECT_EQ(PlaySound(sound, PlayBackground, true), -1);
        EXPECT_EQ(StopSound(sound), -1);
        EXPECT_EQ(DeleteSound(sound), -1);
    }
}

TEST_F(SoundLoadingTest, WhatTheCheckRefusesIsRefusedAtOnceAndNeverDecoded) {
    const SoundDecoder refusing = {DecodeWhenLetGo, KeepRate, nullptr, FailCheck};
    EXPECT_EQ(LoadSoundFile("music.mp3", 1, ReadSilentMp3, refusing, RecordLine), -1);
    EXPECT_TRUE(Logged("Sound: could not load \"music.mp3\": it is not a sound that can be decoded (its first "
                       "frame is damaged)"));
    EXPECT_EQ(LoadSoundFile("music.mp3", 0, ReadSilentMp3, kDecoder, RecordLine), -1);
    EXPECT_TRUE(Logged("Sound: could not load \"music.mp3\": it was asked for 0 voices"));
    WaitForSoundLoads();
    std::lock_guard<std::mutex> hold(fake.lock);
    EXPECT_EQ(fake.decodes, 0);
}

TEST_F(SoundLoadingTest, ASoundDeletedOrEndedWhileDecodingLetsItsSamplesGo) {
    const int deleted = LoadSoundFile("music.mp3", 1, ReadSilentMp3, kDecoder, RecordLine);
    ASSERT_GT(deleted, 0);
    ASSERT_EQ(PlaySound(deleted, PlayLoop, true), 0);
    EXPECT_EQ(DeleteSound(deleted), 0);
    EXPECT_EQ(CountSoundingVoices(), 0);
    LetDecoderGo();
    WaitForSoundLoads();
    EXPECT_EQ(GetSoundFrames(deleted), -1);
    EXPECT_EQ(PlaySound(deleted, PlayBackground, true), -1);
    EXPECT_FALSE(Logged("Sound: loaded \"music.mp3\" (0.07 s, 1 voices) as sound " + std::to_string(deleted)));

    {
        std::lock_guard<std::mutex> hold(fake.lock);
        fake.released = false;
        fake.decoding = false;
    }
    const int ended = LoadSoundFile("music.mp3", 1, ReadSilentMp3, kDecoder, RecordLine);
    ASSERT_GT(ended, 0);
    WaitUntilDecoding();
    EndMixer();
    LetDecoderGo();
    WaitForSoundLoads();
    EXPECT_EQ(GetSoundFrames(ended), -1);
    EXPECT_FALSE(Logged("Sound: loaded \"music.mp3\" (0.07 s, 1 voices) as sound " + std::to_string(ended)));
}

TEST_F(SoundLoadingTest, WithoutACheckASoundIsDecodedAtOnce) {
    const SoundDecoder atOnce = {DecodeWhenLetGo, KeepRate, nullptr, nullptr};
    LetDecoderGo();
    const int sound = LoadSoundFile("music.mp3", 1, ReadSilentMp3, atOnce, RecordLine);
    ASSERT_GT(sound, 0);
    // Logged before LoadSound returned: nothing was left to a thread.
    EXPECT_TRUE(Logged("Sound: loaded \"music.mp3\" (0.07 s, 1 voices) as sound " + std::to_string(sound)));
    EXPECT_EQ(GetSoundFrames(sound), kFrames);
}

}  // namespace
