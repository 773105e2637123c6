// The sound device on WASAPI in shared mode, event-driven: the default output endpoint opened for 44.1 kHz
// 16-bit stereo (the system converting to its own mix format, AUTOCONVERTPCM), on a thread of its own that
// waits for the device's event and has the core's mixer fill what the device has room for. While nothing sounds
// the device idles, as on Linux: once a fifth of a second of silence has been handed over and all that sounded
// before it has played, the stream is stopped and the thread waits for the mixer to say a voice has started;
// then the stream is reset, its whole buffer mixed from that voice's first sample, and started again.
// Everything COM of the device lives on that thread. No device: start still succeeds, silent. Depends on ole32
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
}  // namespace

static struct {
    std::thread thread;
    EventHandle stop;  // set by EndSoundDevice
    EventHandle wake;  // set by the mixer when a voice starts while none sounded
    std::atomic<bool> lost{false};
    std::atomic<bool> idle{false};  // the stream is stopped and the thread waits for a sound
    bool open = false;
} audio;

static std::string Describe(const char* what, HRESULT result) {
    char text[160];
    snprintf(text, sizeof text, "%s (0x%08lx)", what, static_cast<unsigned long>(result));
    return text;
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

// Stops the stream and waits for a sound, then resets it, mixes its whole buffer and starts it: false when
// EndSoundDevice stopped the wait or the device went away. A voice started since the last buffer was mixed
// wakes it at once.
static bool IdleDevice(IAudioClient* client, IAudioRenderClient* render, UINT32 bufferFrames) {
    WaitForSingleObject(audio.wake.handle, 0);  // a wake from before that buffer was mixed is no longer news
    client->Stop();
    audio.idle = true;
    if (CountSoundingVoices() == 0) {
        const HANDLE waits[2] = {audio.stop.handle, audio.wake.handle};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
    }
    audio.idle = false;
    if (FAILED(client->Reset())) {
        audio.lost = true;
        return false;
    }
    FillDevice(render, bufferFrames);
    if (FAILED(client->Start())) {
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
        ComPointer<IMMDevice> device;
        ComPointer<IAudioClient> client;
        ComPointer<IAudioRenderClient> render;
        EventHandle ready;
        HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                      enumerator.PutVoid());
        if (SUCCEEDED(hr)) hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.Put());
        if (FAILED(hr)) result.note = Describe("No sound device: no default output endpoint", hr);
        if (SUCCEEDED(hr)) {
            hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.PutVoid());
            if (FAILED(hr)) result.note = Describe("No sound device: the endpoint would not activate", hr);
        }
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = kDeviceRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = kDeviceRate * 4;
        if (SUCCEEDED(hr)) {
            hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                    AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                        AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                    kBufferDuration, 0, &format, nullptr);
            if (FAILED(hr)) result.note = Describe("No sound device: shared mode refused 44.1 kHz 16-bit stereo", hr);
        }
        UINT32 bufferFrames = 0;
        if (SUCCEEDED(hr)) {
            ready.handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            hr = ready.handle ? client->SetEventHandle(ready.handle) : E_OUTOFMEMORY;
            if (SUCCEEDED(hr)) hr = client->GetBufferSize(&bufferFrames);
            if (SUCCEEDED(hr)) hr = client->GetService(__uuidof(IAudioRenderClient), render.PutVoid());
            if (FAILED(hr)) result.note = Describe("No sound device: its buffer could not be had", hr);
        }
        if (SUCCEEDED(hr)) {
            // The mixer runs before the device does: the first buffer is mixed already.
            StartMixer(kDeviceRate, WakeDevice);
            FillDevice(render.Get(), bufferFrames);
            hr = client->Start();
            if (FAILED(hr)) {
                EndMixer();
                result.note = Describe("No sound device: it would not start", hr);
            }
        }
        result.opened = SUCCEEDED(hr);
        if (result.opened) {
            char note[160];
            snprintf(note, sizeof note, "Sound device: WASAPI shared mode, event-driven, %d Hz, 16-bit signed, 2 "
                     "channels, %u frames buffered, idle while nothing sounds", kDeviceRate, bufferFrames);
            result.note = note;
        }
        answer.set_value(result);
        if (result.opened) {
            const HANDLE waits[2] = {audio.stop.handle, ready.handle};
            UINT32 silentFrames = 0;  // silence handed over in a row, up to the idle's count
            while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
                UINT32 padding = 0;
                if (FAILED(client->GetCurrentPadding(&padding))) {
                    // The device went away: the sounds fall silent, the game goes on.
                    audio.lost = true;
                    break;
                }
                const UINT32 room = bufferFrames - padding;
                if (room == 0) continue;
                silentFrames = FillDevice(render.Get(), room) ? std::min(silentFrames + room, bufferFrames * 2 +
                                                                         kSilentFramesBeforeIdle) : 0;
                // All the device holds now is silence: whatever sounded before it has played.
                if (silentFrames >= kSilentFramesBeforeIdle && silentFrames >= bufferFrames) {
                    if (!IdleDevice(client.Get(), render.Get(), bufferFrames)) break;
                    silentFrames = 0;
                }
            }
            client->Stop();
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
