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
// second (and what was handed over has played) the audio context is suspended, and resumed in the frame a voice
// sounds again: a running context costs the page's process CPU even when it plays silence, the most of what the
// still game-over screen costs. Depends on Web Audio.
#include "web/audio_output.h"

#include <emscripten.h>

#include <cstdint>

#include "core/mixer.h"
#include "log.h"

namespace {
constexpr int kBufferFrames = 2048;
// Silent buffers in a row, with no voice sounding, after which the output sleeps: over half a second.
constexpr int kIdleBuffers = 12;
}  // namespace

static struct {
    bool open = false;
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
    let node;
    try {
        node = context.createScriptProcessor(bufferFrames, 0, 2);
    } catch (error) {
        return fail("the audio output takes no script processor (" + error.message + ")");
    }
    // next: the context's time at which the next buffer starts, a whole frame.
    const sound = Module.webSound = {context: context, node: node, framesHanded: 0, idle: 0, asleep: false, next: 0};
    const record = Module.page.recordSound;
    const at = _PageAudioBuffer() >> 1;
    const rate = context.sampleRate;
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
        for (let channel = 0; channel < output.numberOfChannels; ++channel) output.getChannelData(channel).fill(0);
        // Where the one before ends; a buffer's length ahead at the start, and again after a wait longer than
        // that (the sound lost meanwhile), so that no buffer starts in the past.
        const now = context.currentTime;
        if (sound.next < now + 128 / rate) sound.next = Math.ceil((now + frames / rate) * rate) / rate;
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(context.destination);
        source.start(sound.next);
        sound.next = (Math.round(sound.next * rate) + frames) / rate;
        sound.framesHanded += frames;
        if (record) record(samples);
        sound.idle = voices > 0 ? 0 : sound.idle + 1;
        if (sound.idle >= idleBuffers && !sound.asleep) {
            sound.asleep = true;
            context.suspend();
        }
    };
    node.connect(context.destination);
    return context.sampleRate;
});
EM_JS(void, WakePageAudio, (), {
    const sound = Module.webSound;
    if (!sound || !sound.asleep) return;
    sound.asleep = false;
    sound.idle = 0;
    sound.context.resume();
});
EM_JS(void, ClosePageAudio, (), {
    const sound = Module.webSound;
    if (!sound) return;
    sound.node.onaudioprocess = null;
    sound.node.disconnect();
    Module.webSound = null;
});

int StartSoundDevice() {
    if (audio.open) return 0;
    char reason[256] = "";
    const int rate = OpenPageAudio(kBufferFrames, kIdleBuffers, reason, sizeof reason);
    if (rate <= 0) {
        WriteLog("No sound device: %s", reason);
        return -1;
    }
    audio.open = true;
    StartMixer(rate);
    WriteLog("Sound device: the page's audio output (Web Audio, a script processor of %d frames, asleep while "
             "nothing sounds), %d Hz, 32-bit float, 2 channels", kBufferFrames, rate);
    return 0;
}

void WakeSoundDevice() {
    if (audio.open && CountSoundingVoices() > 0) WakePageAudio();
}

void EndSoundDevice() {
    if (!audio.open) return;
    // Closed first: no buffer is asked for once the mixer lets go of the samples.
    ClosePageAudio();
    audio.open = false;
    EndMixer();
}
