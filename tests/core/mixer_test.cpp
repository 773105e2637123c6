// The mixer against a fake device: the test asks for each buffer as a sound device's audio thread would, and
// reads what the voices summed to. Sounds are ramps (left = frame, right = -frame), so every output sample
// tells which voices sound and where each one stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/mixer.h"
#include "sound.h"

namespace {

// A sound of `frames` frames whose frame i is (first + i, -(first + i)).
std::vector<int16_t> Ramp(int frames, int first = 0) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int16_t>(first + i));
        samples.push_back(static_cast<int16_t>(-(first + i)));
    }
    return samples;
}

// A sound of `frames` frames holding one value on both channels.
std::vector<int16_t> Constant(int frames, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(frames) * 2, value);
}

// What the fake device receives for `frames` frames, asked for in buffers of `bufferFrames`.
std::vector<int16_t> Pull(int frames, int bufferFrames = 512) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 12345);  // filled: silence must be written
    for (int done = 0; done < frames; done += bufferFrames) {
        const int count = frames - done < bufferFrames ? frames - done : bufferFrames;
        MixSounds(out.data() + static_cast<size_t>(done) * 2, count);
    }
    return out;
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { StartMixer(44100); }
    void TearDown() override { EndMixer(); }
};

TEST_F(MixerTest, PlaysRotateThroughTheVoicesAndTheFourthRewindsTheFirst) {
    const int sound = StoreSound(Ramp(10000), 3);
    ASSERT_GT(sound, 0);
    EXPECT_EQ(GetSoundFrames(sound), 10000);
    // Voices start 100 frames apart: the first stands at 300, the second at 200, the third at 100.
    for (int play = 0; play < 3; ++play) {
        ASSERT_EQ(PlaySound(sound, PlayBackground, true), 0);
        Pull(100);
    }
    EXPECT_EQ(Pull(1)[0], 300 + 200 + 100);
    // The fourth play goes to the first voice again: stopped, rewound and started; the others go on.
    ASSERT_EQ(PlaySound(sound, PlayBackground, false), 0);
    const std::vector<int16_t> out = Pull(1);
    EXPECT_EQ(out[0], 0 + 201 + 101);
    EXPECT_EQ(out[1], -(0 + 201 + 101));
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
}

TEST_F(MixerTest, StopSilencesEveryVoiceOfTheSoundAtOnceAndNoOther) {
    const int stopped = StoreSound(Constant(5000, 100), 2);
    const int other = StoreSound(Constant(5000, 7), 1);
    ASSERT_GT(stopped, 0);
    ASSERT_GT(other, stopped);
    PlaySound(stopped, PlayLoop, true);
    PlaySound(stopped, PlayLoop, true);
    PlaySound(other, PlayBackground, true);
    EXPECT_EQ(Pull(10)[0], 207);
    EXPECT_EQ(StopSound(stopped), 0);
    EXPECT_EQ(CheckSoundPlaying(stopped), 0);
    EXPECT_EQ(Pull(10), std::vector<int16_t>(20, 7));
    // Stopping what is silent changes nothing.
    EXPECT_EQ(StopSound(stopped), 0);
    EXPECT_EQ(CheckSoundPlaying(other), 1);
}

TEST_F(MixerTest, SumsSaturateAtBothSixteenBitLimits) {
    struct Case {
        int16_t value;
        int voices;
        int16_t expected;
    };
    const Case cases[] = {
        {30000, 2, 32767}, {-30000, 2, -32768}, {32767, 3, 32767}, {-32768, 3, -32768}, {16000, 2, 32000},
        {-16384, 2, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.voices) + " voices of " + std::to_string(c.value));
        const int sound = StoreSound(Constant(1000, c.value), c.voices);
        for (int voice = 0; voice < c.voices; ++voice) PlaySound(sound, PlayBackground, true);
        EXPECT_EQ(Pull(100), std::vector<int16_t>(200, c.expected));
        DeleteSound(sound);
    }
}

TEST_F(MixerTest, ASoundDeletedWhilePlayingStopsFirstAndItsHandleStaysInvalid) {
    const int kept = StoreSound(Constant(5000, 5), 1);
    const int deleted = StoreSound(Constant(5000, 50), 2);
    PlaySound(kept, PlayLoop, true);
    PlaySound(deleted, PlayLoop, true);
    PlaySound(deleted, PlayLoop, true);
    EXPECT_EQ(Pull(10)[0], 105);

    EXPECT_EQ(DeleteSound(deleted), 0);
    EXPECT_EQ(Pull(10), std::vector<int16_t>(20, 5));
    const int later = StoreSound(Constant(10, 1), 1);
    EXPECT_GT(later, deleted) << "handles are never given twice";
    for (int handle : {deleted, -1, 0, 9999}) {
        SCOPED_TRACE("handle " + std::to_string(handle));
        EXPECT_EQ(PlaySound(handle, PlayBackground, true), -1);
        EXPECT_EQ(StopSound(handle), -1);
        EXPECT_EQ(CheckSoundPlaying(handle), -1);
        EXPECT_EQ(DeleteSound(handle), -1);
        EXPECT_EQ(GetSoundFrames(handle), -1);
    }
}

TEST_F(MixerTest, ASoundLongerThanTheBufferPlaysWholeOnceAcrossBuffersThenFallsSilent) {
    // Buffer sizes below, at and above the mixer's own chunk, and one that does not divide the sound.
    for (int bufferFrames : {100, 256, 1024, 4096, 777}) {
        SCOPED_TRACE("buffers of " + std::to_string(bufferFrames) + " frames");
        const int sound = StoreSound(Ramp(3000, 1), 1);
        PlaySound(sound, PlayBackground, true);
        const std::vector<int16_t> out = Pull(4000, bufferFrames);
        std::vector<int16_t> expected = Ramp(3000, 1);
        expected.resize(8000, 0);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(CheckSoundPlaying(sound), 0);
        DeleteSound(sound);
    }
}

TEST_F(MixerTest, ASoundEndingOnABufferBoundaryIsDoneWithThatBuffer) {
    const int sound = StoreSound(Ramp(512, 1), 1);
    PlaySound(sound, PlayBackground, true);
    Pull(512);
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
}

TEST_F(MixerTest, TwoSoundsAtOnceAreSummedFrameByFrame) {
    const int first = StoreSound(Ramp(300, 1), 1);
    const int second = StoreSound(Ramp(100, 1000), 1);
    PlaySound(first, PlayBackground, true);
    Pull(50);
    PlaySound(second, PlayBackground, true);
    const std::vector<int16_t> out = Pull(300);
    for (int frame = 0; frame < 300; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int fromFirst = frame + 50 < 300 ? frame + 51 : 0;
        const int fromSecond = frame < 100 ? frame + 1000 : 0;
        ASSERT_EQ(out[frame * 2], fromFirst + fromSecond);
        ASSERT_EQ(out[frame * 2 + 1], -(fromFirst + fromSecond));
    }
}

TEST_F(MixerTest, ALoopWrapsWhileAPlayOnceEnds) {
    const int looped = StoreSound(Ramp(100, 1), 1);
    const int once = StoreSound(Constant(150, 1000), 1);
    PlaySound(looped, PlayLoop, true);
    PlaySound(once, PlayBackground, true);
    const std::vector<int16_t> out = Pull(250, 64);
    for (int frame = 0; frame < 250; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_EQ(out[frame * 2], frame % 100 + 1 + (frame < 150 ? 1000 : 0));
    }
    EXPECT_EQ(CheckSoundPlaying(looped), 1);
    EXPECT_EQ(CheckSoundPlaying(once), 0);
}

TEST_F(MixerTest, CountsTheVoicesThatSoundAsTheyStartStopEndAndGo) {
    const int music = StoreSound(Constant(5000, 1), 3);
    const int shot = StoreSound(Constant(100, 10), 2);
    EXPECT_EQ(CountSoundingVoices(), 0);
    for (int play = 0; play < 4; ++play) PlaySound(music, PlayBackground, true);
    EXPECT_EQ(CountSoundingVoices(), 3) << "the fourth play rewinds a voice that already sounds";
    PlaySound(shot, PlayBackground, true);
    PlaySound(shot, PlayLoop, true);
    EXPECT_EQ(CountSoundingVoices(), 5);
    Pull(150);
    EXPECT_EQ(CountSoundingVoices(), 4) << "the shot played once has ended, its loop goes on";
    StopSound(music);
    EXPECT_EQ(CountSoundingVoices(), 1);
    EXPECT_EQ(Pull(1)[0], 10);
    DeleteSound(shot);
    EXPECT_EQ(CountSoundingVoices(), 0);
    EXPECT_EQ(Pull(1)[0], 0);
}

TEST_F(MixerTest, ManySoundsStoredAndDeletedLeaveOnlyTheSoundingOnesToMix) {
    // A long session: thousands of sounds loaded and released; those that remain play as before.
    std::vector<int> kept;
    for (int n = 0; n < 5000; ++n) {
        const int sound = StoreSound(Constant(1000, static_cast<int16_t>(n % 7 == 0 ? 1 : 100)), 2);
        ASSERT_GT(sound, 0);
        PlaySound(sound, PlayLoop, true);
        if (n % 7 == 0) {
            kept.push_back(sound);
        } else {
            DeleteSound(sound);
        }
    }
    EXPECT_EQ(CountSoundingVoices(), static_cast<int>(kept.size()));
    EXPECT_EQ(Pull(10), std::vector<int16_t>(20, static_cast<int16_t>(kept.size())));
    for (int sound : kept) StopSound(sound);
    EXPECT_EQ(CountSoundingVoices(), 0);
    EXPECT_EQ(Pull(10), std::vector<int16_t>(20, 0));
}

// A device that idles while nothing sounds: what the mixer tells it, and what it hears when it wakes.
int wakes = 0;
int soundingWhenWoken = -1;
void NoteWake() {
    ++wakes;
    // Outside the mixer's lock, and once the voice can be mixed.
    soundingWhenWoken = CountSoundingVoices();
}

TEST(MixerWakingADevice, IsToldWhenAVoiceStartsWhileNoneSoundedAndMixesItFromItsFirstFrame) {
    StartMixer(44100, NoteWake);
    const int music = StoreSound(Ramp(600, 1), 2);
    const int shot = StoreSound(Ramp(100, 5000), 1);
    wakes = 0;
    struct Step {
        const char* what;
        int sound;         // played, or stopped if negative
        int pulled;        // frames the device asks for afterwards
        int woken;         // wakes seen so far
        int16_t firstLeft;  // the first frame the device then hears
    };
    const Step steps[] = {
        {"the first play, nothing sounding", music, 10, 1, 1},
        {"a second voice of it, the first sounding", music, 10, 1, 1 + 11},
        {"another sound, two sounding", shot, 10, 1, 21 + 11 + 5000},
        {"both stopped, then played again", -music, 0, 1, 5010},
        {"", -shot, 10, 1, 0},
        {"the shot again, nothing sounding", shot, 100, 2, 5000},
        {"the shot again once it has ended by itself", shot, 10, 3, 5000},
        {"a handle that is no sound", 9999, 10, 3, 5010},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        soundingWhenWoken = -1;
        if (step.sound > 0) {
            PlaySound(step.sound, PlayBackground, true);
        } else {
            StopSound(-step.sound);
        }
        EXPECT_EQ(wakes, step.woken);
        if (soundingWhenWoken >= 0) {
            EXPECT_EQ(soundingWhenWoken, 1);
        }
        const std::vector<int16_t> out = Pull(step.pulled > 0 ? step.pulled : 1);
        EXPECT_EQ(out[0], step.firstLeft);
    }
    EndMixer();
    // Started again by a device that does not idle, the mixer tells no one.
    StartMixer(44100);
    wakes = 0;
    EXPECT_EQ(PlaySound(StoreSound(Ramp(10, 1), 1), PlayBackground, true), 0);
    EXPECT_EQ(wakes, 0);
    EndMixer();
}

TEST(MixerWithoutDevice, IsSilentAndTakesNoSounds) {
    EndMixer();
    EXPECT_EQ(GetMixerRate(), 0);
    EXPECT_EQ(StoreSound(Constant(100, 1), 1), -1);
    for (int handle : {-1, 1}) {
        EXPECT_EQ(PlaySound(handle, PlayLoop, true), -1);
        EXPECT_EQ(StopSound(handle), -1);
        EXPECT_EQ(CheckSoundPlaying(handle), -1);
        EXPECT_EQ(DeleteSound(handle), -1);
    }
    EXPECT_EQ(Pull(10), std::vector<int16_t>(20, 0));

    // A device that comes and goes: what was loaded with it goes with it.
    StartMixer(48000);
    EXPECT_EQ(GetMixerRate(), 48000);
    const int sound = StoreSound(Constant(100, 1), 1);
    ASSERT_GT(sound, 0);
    PlaySound(sound, PlayLoop, true);
    EndMixer();
    EXPECT_EQ(CheckSoundPlaying(sound), -1);
    EXPECT_EQ(CountSoundingVoices(), 0);
    StartMixer(44100);
    EXPECT_EQ(CheckSoundPlaying(sound), -1);
    EXPECT_EQ(Pull(10), std::vector<int16_t>(20, 0));
    EndMixer();
}

}  // namespace
