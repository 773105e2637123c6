// The sound device on a page: a ScriptProcessorNode on the audio context page.js made (at 44.1 kHz) in the
// player's press, whose onaudioprocess asks the core's mixer for each 2048-frame buffer. It runs on the page's
// own thread, between the program's frames (the program is asleep in an animation-frame wait then), so the mixer
// is called as on other systems from the device's side, with no copy: an AudioWorklet would run on the audio
// thread, which without SharedArrayBuffer (and the headers it needs from the server) cannot reach the program's
// memory, so the page's thread would mix all the same and post each buffer over. The processor is only the clock:
// each buffer is played by a buffer source of its own, started where the one before it ends, a buffer's length
// ahead of the context's time when it is first scheduled. So the page's thread may be a buffer late before the
// player hears a gap: Firefox's script processor plays from a queue only a few milliseconds ahead, and plays
// silence in place of a buffer that comes later (128 frames of it, the rest of the sound then that much later),
// which the page's thread, busy for a few milliseconds, made now and then. Once nothing has sounded for half a
// second the audio context is closed, and a new one made (the page has had the player's gesture) as soon as a
// voice starts again: a running context costs the page's process CPU even when it plays silence, the most of what
// the still game-over screen cost, and what a suspended one holds (the browser's audio stream) is the browser's
// to decide: Chromium lets it go about 5 s later either way, another may keep it. A browser may hold the context
// suspended for good (Firefox where there is no sound device): an output that has asked for no buffer
// kStartSeconds after it was opened is said to be silent, in the log and on the page, and its start, should it
// come, is logged too. Depends on Web Audio.
#include "web/audio_output.h"

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "core/mixer.h"
#include "log.h"
#include "web/page.h"

namespace {
constexpr int kBufferFrames = 2048;
// Silent buffers in a row, with no voice sounding, after which the output sleeps: over half a second.
constexpr int kIdleBuffers = 12;
// How long an output may take to ask for its first buffer before the player is told there is no sound.
constexpr double kStartSeconds = 2.0;
}  // namespace

static struct {
    bool open = false;
    bool playing = false;    // it has asked for a buffer (logged)
    bool toldSilent = false;  // the player has been told it has not
    bool lost = false;        // asleep, it could not be woken
    double openedAt = 0;      // performance.now() in ms
    int16_t buffer[kBufferFrames * 2];
} audio;

// onaudioprocess calls this for every buffer: the mixed frames, interleaved, in the buffer above (see
// PageAudioBuffer); the voices that sound after it.
extern "C" EMSCRIPTEN_KEEPALIVE int MixPageAudio(int frames) {
    if (frames > kBufferFrames) frames = kBufferFrames;
    MixSounds(audio.buffer, frames);
    return CountSoundingVoices();
}

extern "C" EMSCRIPTEN_KEEPALIVE int16_t* PageAudioBuffer() {
    return audio.buffer;
}

// The output's rate, or 0 with the reason written to reason.
EM_JS(int, OpenPageAudio, (int bufferFrames, int idleBuffers, char* reason, int reasonSize), {
    const fail = text => { stringToUTF8(text, reason, reasonSize); return 0; };
    const context = Module.page ? Module.page.audioContext : null;
    if (!context) return fail(Module.page && Module.page.audioError ? Module.page.audioError
                                                                    : "the browser gives the page no audio output");
    // context and node: the output's, the context closed while asleep; next: the context's time at which the
    // next buffer starts, a whole frame; firstAt: when the first buffer was asked for (performance.now()), -1
    // until then; wokenAt: when the output last woke, and wakeMs how long after that its first buffer was asked
    // for, leadMs how far ahead of the context's time that buffer was started.
    const sound = Module.webSound = {context: context, node: null, framesHanded: 0, firstAt: -1, idle: 0,
                                     asleep: false, next: 0, wokenAt: -1, wakes: 0, wakeMs: -1, leadMs: -1};
    const record = Module.page.recordSound;
    const at = _PageAudioBuffer() >> 1;
    const rate = context.sampleRate;
    // The script processor on a context, which from then on asks for every buffer.
    sound.attach = context => {
        const node = context.createScriptProcessor(bufferFrames, 0, 2);
        sound.context = context;
        sound.node = node;
        sound.next = 0;  // a new context's time starts at 0
        let first = true;
        node.onaudioprocess = event => {
            const output = event.outputBuffer;
            const frames = output.length;
            const voices = _MixPageAudio(frames);
            const samples = HEAP16.subarray(at, at + frames * 2);
            const buffer = context.createBuffer(2, frames, rate);
            const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
            for (let i = 0; i < frames; ++i) {
                left[i] = samples[2 * i] / 32768;
                right[i] = samples[2 * i + 1] / 32768;
            }
            if (!sound.framesHanded) sound.firstAt = performance.now();
            for (let channel = 0; channel < output.numberOfChannels; ++channel) {
                output.getChannelData(channel).fill(0);
            }
            // Where the one before ends; a buffer's length ahead at the start, and again after a wait longer than
            // that (the sound lost meanwhile), so that no buffer starts in the past.
            const now = context.currentTime;
            if (sound.next < now + 128 / rate) sound.next = Math.ceil((now + frames / rate) * rate) / rate;
            if (first && sound.wokenAt >= 0) {
                sound.wakeMs = performance.now() - sound.wokenAt;
                sound.leadMs = (sound.next - now) * 1000;
            }
            first = false;
            const source = context.createBufferSource();
            source.buffer = buffer;
            source.connect(context.destination);
            source.start(sound.next);
            sound.next = (Math.round(sound.next * rate) + frames) / rate;
            sound.framesHanded += frames;
            if (record) record(samples);
            sound.idle = voices > 0 ? 0 : sound.idle + 1;
            // Asleep: the context closed, so that the browser holds no audio stream for the page; what it had
            // still to play was silence.
            if (sound.idle >= idleBuffers && !sound.asleep) {
                sound.asleep = true;
                node.onaudioprocess = null;
                node.disconnect();
                context.close();
            }
        };
        node.connect(context.destination);
    };
    try {
        sound.attach(context);
    } catch (error) {
        Module.webSound = null;
        return fail("the audio output takes no script processor (" + error.message + ")");
    }
    return rate;
});
// A new context for the output asleep, 0 where the page could not make one (the game goes on silent).
EM_JS(int, WakePageAudio, (), {
    const sound = Module.webSound;
    if (!sound || !sound.asleep) return 1;
    const context = Module.page.openAudioContext();
    if (!context) return 0;
    try {
        sound.attach(context);
    } catch (error) {
        context.close();
        return 0;
    }
    sound.asleep = false;
    sound.idle = 0;
    sound.wokenAt = performance.now();
    ++sound.wakes;
    return 1;
});
// When (performance.now()) the output asked for its first buffer, or -1 before it has.
EM_JS(double, ReadPageAudioStart, (), {
    const sound = Module.webSound;
    return sound ? sound.firstAt : -1;
});
EM_JS(void, ReadPageAudioState, (char* state, int stateSize), {
    const sound = Module.webSound;
    stringToUTF8(sound ? sound.context.state : "closed", state, stateSize);
});
EM_JS(void, ClosePageAudio, (), {
    const sound = Module.webSound;
    if (!sound) return;
    if (!sound.asleep) {
        sound.node.onaudioprocess = null;
        sound.node.disconnect();
    }
    Module.webSound = null;
});

// The mixer calls this when a voice starts with none sounding, in the game's frame: an output asleep is opened
// again at once.
static void WakeOnSound() {
    if (audio.lost || WakePageAudio()) return;
    audio.lost = true;
    WriteLog("No sound: the page's audio output could not be opened again after a silence; the game runs on silent");
}

int StartSoundDevice() {
    if (audio.open) return 0;
    char reason[256] = "";
    const int rate = OpenPageAudio(kBufferFrames, kIdleBuffers, reason, sizeof reason);
    if (rate <= 0) {
        WriteLog("No sound device: %s", reason);
        const std::string line = std::string("No sound: ") + reason + "; the game plays on silent.";
        ShowPageLine(line.c_str());
        return -1;
    }
    audio.open = true;
    audio.playing = false;
    audio.toldSilent = false;
    audio.lost = false;
    audio.openedAt = emscripten_get_now();
    StartMixer(rate, WakeOnSound);
    WriteLog("Sound device: the page's audio output (Web Audio, a script processor of %d frames, closed while "
             "nothing sounds), %d Hz, 32-bit float, 2 channels", kBufferFrames, rate);
    return 0;
}

// Whether the output has started playing, told once it has, or once it has not by kStartSeconds.
static void CheckSoundStarted() {
    const double firstAt = ReadPageAudioStart();
    if (firstAt >= 0) {
        audio.playing = true;
        WriteLog("Sound device: playing, its first buffer asked for %.2f s after it was opened",
                 (firstAt - audio.openedAt) / 1000);
    } else if (!audio.toldSilent && emscripten_get_now() - audio.openedAt >= kStartSeconds * 1000) {
        audio.toldSilent = true;
        char state[32] = "";
        ReadPageAudioState(state, sizeof state);
        WriteLog("No sound: the browser has not started the page's audio output %.0f s after it was opened (its "
                 "audio context is %s, no buffer asked for); the game runs on silent", kStartSeconds, state);
        ShowPageLine("No sound: the browser has not started the page's audio output (is there a sound device?); "
                     "the game plays on silent.");
    }
}

void CheckSoundDevice() {
    if (audio.open && !audio.playing) CheckSoundStarted();
}

void EndSoundDevice() {
    if (!audio.open) return;
    // Closed first: no buffer is asked for once the mixer lets go of the samples.
    ClosePageAudio();
    audio.open = false;
    EndMixer();
}
