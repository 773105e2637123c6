// The sound device on WASAPI in shared mode, timer-driven: the default output endpoint opened for 44.1 kHz
// 16-bit stereo (the system converting to its own mix format, AUTOCONVERTPCM), on a thread of its own that
// wakes every half buffer and has the core's mixer fill what the device has room for (no event from the audio
// engine each of its 10 ms periods: a fifth of the wake-ups, and under Wine none of the event's trips through
// the wineserver; the half buffer still queued at each wake is the margin). While nothing sounds the device
// idles, as on Linux: once a fifth of a second of silence has been handed over and all that sounded
// before it has played, the stream is stopped and the thread waits for the mixer to say a voice has started;
// then the stream is reset, its whole buffer mixed from that voice's first sample, and started again. After a
// second stopped with no sound the stream is released as well, so that nothing of the audio engine (or of
// Wine's driver, which goes on polling a stopped stream) runs for the game; the next sound opens it again on
// the endpoint that is the default by then. Everything COM of the device lives on that thread. No device: start still succeeds, silent. Depends on ole32
// and the system's audio (mmdevapi); knows nothing of sounds or voices.
#include "windows/wasapi_device.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "core/mixer.h"
#include "log.h"
#include "windows/com_pointer.h"

#ifndef AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
#define AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM 0x80000000
#endif
#ifndef AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY
#define AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY 0x08000000
#endif

namespace {
constexpr int kDeviceRate = 44100;
// What the device buffers, in 100 ns units: 100 ms, so that a busy moment (a picture decoding, a start-up)
// does not leave the device without samples; a stopped sound still falls silent within a tenth of a second.
constexpr REFERENCE_TIME kBufferDuration = 1000000;
// Silence handed over in a row before the stream stops: a fifth of a second, two buffers.
constexpr UINT32 kSilentFramesBeforeIdle = kDeviceRate / 5;
// How long the stopped stream waits for a sound before it is released, in milliseconds: a second, so that
// sounds a moment apart start again at once from the stopped stream, and a still screen holds no stream.
constexpr DWORD kReleaseAfterMs = 1000;

// The thread's answer to the start: opened or not, and what to log.
struct OpenResult {
    bool opened = false;
    std::string note;
};

// An event handle closed however the device ends.
struct EventHandle {
    HANDLE handle = nullptr;
    ~EventHandle() {
        if (handle) CloseHandle(handle);
    }
};

// The stream on the endpoint: held while sounds play and for a while after, released while the device idles.
struct Stream {
    ComPointer<IAudioClient> client;
    ComPointer<IAudioRenderClient> render;
    UINT32 bufferFrames = 0;

    void Release() {
        render.Reset();
        client.Reset();
        bufferFrames = 0;
    }
};
}  // namespace

static struct {
    std::thread thread;
    EventHandle stop;  // set by EndSoundDevice
    EventHandle wake;  // set by the mixer when a voice starts while none sounded
    std::atomic<bool> lost{false};
    std::atomic<bool> idle{false};  // the stream is stopped and the thread waits for a sound
    DWORD releaseAfterMs = kReleaseAfterMs;
    bool open = false;
} audio;

static std::string Describe(const char* what, HRESULT result) {
    char text[160];
    snprintf(text, sizeof text, "%s (0x%08lx)", what, static_cast<unsigned long>(result));
    return text;
}

// The wait between fills, in milliseconds: half the buffer the device gave, so that half of it is still queued at
// each fill (less a timer's lateness: Windows' default tick is 15.6 ms).
static DWORD ReadFillInterval(UINT32 bufferFrames) {
    return std::max<DWORD>(1, static_cast<DWORD>(uint64_t{bufferFrames} * 1000 / kDeviceRate / 2));
}

// The mixer calls this when a voice starts while none sounded, on the thread that started it.
static void WakeDevice() {
    SetEvent(audio.wake.handle);
}

// Mixes the room the device has (all of its buffer after a reset): whether it was all silence. Judged after the
// mix, by its samples and by the voices still sounding: a voice started while it mixed is either in the samples
// or sounds on (and one started after it wakes the device, should it stop).
static bool FillDevice(IAudioRenderClient* render, UINT32 room) {
    BYTE* data = nullptr;
    if (room == 0 || FAILED(render->GetBuffer(room, &data))) return true;
    int16_t* samples = reinterpret_cast<int16_t*>(data);
    MixSounds(samples, static_cast<int>(room));
    const bool silent = CountSoundingVoices() == 0 &&
                        std::all_of(samples, samples + room * 2, [](int16_t sample) { return sample == 0; });
    render->ReleaseBuffer(room, 0);
    return silent;
}

// Opens a stream on the default endpoint for 44.1 kHz 16-bit stereo: S_OK, or the failure with what went wrong
// in `note`.
static HRESULT OpenStream(IMMDeviceEnumerator* enumerator, Stream* stream, std::string* note) {
    ComPointer<IMMDevice> device;
    HRESULT hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.Put());
    if (FAILED(hr)) {
        *note = Describe("no default output endpoint", hr);
        return hr;
    }
    hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, stream->client.PutVoid());
    if (FAILED(hr)) {
        *note = Describe("the endpoint would not activate", hr);
        return hr;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kDeviceRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kDeviceRate * 4;
    hr = stream->client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                    AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                    kBufferDuration, 0, &format, nullptr);
    if (FAILED(hr)) {
        *note = Describe("shared mode refused 44.1 kHz 16-bit stereo", hr);
        return hr;
    }
    hr = stream->client->GetBufferSize(&stream->bufferFrames);
    if (SUCCEEDED(hr)) hr = stream->client->GetService(__uuidof(IAudioRenderClient), stream->render.PutVoid());
    if (FAILED(hr)) *note = Describe("its buffer could not be had", hr);
    return hr;
}

// Stops the stream and waits for a sound, releasing the stream once it has waited long; then resets it (or
// opens it again), mixes its whole buffer and starts it: false when EndSoundDevice stopped the wait or the
// device could not go on. A voice started since the last buffer was mixed wakes it at once.
static bool IdleDevice(IMMDeviceEnumerator* enumerator, Stream* stream) {
    WaitForSingleObject(audio.wake.handle, 0);  // a wake from before that buffer was mixed is no longer news
    stream->client->Stop();
    audio.idle = true;
    if (CountSoundingVoices() == 0) {
        const HANDLE waits[2] = {audio.stop.handle, audio.wake.handle};
        DWORD woken = WaitForMultipleObjects(2, waits, FALSE, audio.releaseAfterMs);
        if (woken == WAIT_TIMEOUT) {
            stream->Release();
            woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        }
        if (woken != WAIT_OBJECT_0 + 1) return false;
    }
    std::string note;
    const HRESULT hr = stream->client ? stream->client->Reset() : OpenStream(enumerator, stream, &note);
    audio.idle = false;
    if (FAILED(hr)) {
        audio.lost = true;
        return false;
    }
    FillDevice(stream->render.Get(), stream->bufferFrames);
    if (FAILED(stream->client->Start())) {
        audio.lost = true;
        return false;
    }
    return true;
}

// The device's thread: opens the endpoint, answers the start, then feeds the device until stopped.
static void RunDevice(std::promise<OpenResult> answer) {
    OpenResult result;
    const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    {
        ComPointer<IMMDeviceEnumerator> enumerator;
        Stream stream;
        HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                      enumerator.PutVoid());
        if (FAILED(hr)) result.note = Describe("no endpoint enumerator", hr);
        if (SUCCEEDED(hr)) hr = OpenStream(enumerator.Get(), &stream, &result.note);
        if (SUCCEEDED(hr)) {
            // The mixer runs before the device does: the first buffer is mixed already.
            StartMixer(kDeviceRate, WakeDevice);
            FillDevice(stream.render.Get(), stream.bufferFrames);
            hr = stream.client->Start();
            if (FAILED(hr)) {
                EndMixer();
                result.note = Describe("it would not start", hr);
            }
        }
        result.opened = SUCCEEDED(hr);
        if (result.opened) {
            char note[200];
            snprintf(note, sizeof note, "Sound device: WASAPI shared mode, timer-driven, %d Hz, 16-bit signed, 2 "
                     "channels, %u frames buffered, filled every %lu ms, idle while nothing sounds", kDeviceRate,
                     stream.bufferFrames, static_cast<unsigned long>(ReadFillInterval(stream.bufferFrames)));
            result.note = note;
        } else {
            result.note = "No sound device: " + result.note;
        }
        answer.set_value(result);
        if (result.opened) {
            UINT32 silentFrames = 0;  // silence handed over in a row, up to the idle's count
            while (WaitForSingleObject(audio.stop.handle, ReadFillInterval(stream.bufferFrames)) == WAIT_TIMEOUT) {
                UINT32 padding = 0;
                if (FAILED(stream.client->GetCurrentPadding(&padding))) {
                    // The device went away: the sounds fall silent, the game goes on.
                    audio.lost = true;
                    break;
                }
                const UINT32 bufferFrames = stream.bufferFrames, room = bufferFrames - padding;
                if (room == 0) continue;
                silentFrames = FillDevice(stream.render.Get(), room) ? std::min(silentFrames + room, bufferFrames * 2 +
                                                                               kSilentFramesBeforeIdle) : 0;
                // All the device holds now is silence: whatever sounded before it has played.
                if (silentFrames >= kSilentFramesBeforeIdle && silentFrames >= bufferFrames) {
                    if (!IdleDevice(enumerator.Get(), &stream)) break;
                    silentFrames = 0;
                }
            }
            if (stream.client) stream.client->Stop();
            audio.idle = false;
        }
    }
    if (comStarted) CoUninitialize();
}

static void CloseEvents() {
    for (EventHandle* event : {&audio.stop, &audio.wake}) {
        if (event->handle) CloseHandle(event->handle);
        event->handle = nullptr;
    }
}

int StartSoundDevice() {
    if (audio.open) return 0;
    audio.lost = false;
    audio.stop.handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    audio.wake.handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!audio.stop.handle || !audio.wake.handle) {
        WriteLog("No sound device: no event to stop or wake it by (error %lu)", GetLastError());
        CloseEvents();
        return -1;
    }
    std::promise<OpenResult> answer;
    std::future<OpenResult> opened = answer.get_future();
    try {
        audio.thread = std::thread(RunDevice, std::move(answer));
    } catch (const std::system_error&) {
        WriteLog("No sound device: no thread for it");
        return -1;
    }
    const OpenResult result = opened.get();
    WriteLog("%s", result.note.c_str());
    if (!result.opened) {
        audio.thread.join();
        CloseEvents();
        return -1;
    }
    audio.open = true;
    return 0;
}

void EndSoundDevice() {
    if (!audio.open) return;
    SetEvent(audio.stop.handle);
    audio.thread.join();
    // The thread has mixed its last buffer before the mixer lets go of the samples.
    EndMixer();
    if (audio.lost) WriteLog("The sound device had gone away; the game went on without sound");
    CloseEvents();
    audio.open = false;
}

bool IsSoundDeviceIdle() {
    return audio.idle;
}

void SetSoundDeviceReleaseDelay(unsigned long milliseconds) {
    audio.releaseAfterMs = milliseconds;
}
