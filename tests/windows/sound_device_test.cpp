// The WASAPI sound device against a device of the test's own (CoCreateInstance wrapped at the link hands it
// out for the endpoint enumerator): the device keeps the buffer filled on its own clock (this engine, like a
// client opened without an event, sets none), the stream stops once silence has been handed over and what
// sounded before it has played, and a sound started while it is stopped is mixed from its first sample into the
// whole buffer before the stream starts again; a stream stopped long is released, and the next sound opens it
// again.
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
// windows.h names the system's own function so; the platform's is meant here.
#undef PlaySound

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/mixer.h"
#include "log.h"
#include "sound.h"
#include "windows/wasapi_device.h"

namespace {

// The endpoint, its client and its render client in one: what the device's thread calls, noted in order.
class FakeEndpoint : public IMMDeviceEnumerator, public IMMDevice, public IAudioClient, public IAudioRenderClient {
public:
    std::mutex lock;
    std::condition_variable changed;
    UINT32 bufferFrames = 4410;
    UINT32 padding = 0;       // frames the engine has not played yet
    DWORD streamFlags = 0;    // Initialize's
    bool started = false;
    int buffersReleased = 0;
    int references = 0;  // held by the device of what it was handed (enumerator, endpoint, clients)
    std::vector<std::string> calls;  // "Initialize", "Start", "Stop", "Reset", "Fill N" (N frames), "Fill N sounding"
    std::vector<int16_t> data;

    void Clear() {
        std::lock_guard<std::mutex> hold(lock);
        padding = 0;
        streamFlags = 0;
        started = false;
        buffersReleased = 0;
        references = 0;
        calls.clear();
    }
    // Waits until `done` holds, for at most ten seconds: whether it did.
    template <typename Done>
    bool WaitUntil(Done done) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), done);
    }
    // The engine plays `played` frames (and sets no event): true once the thread has mixed the room that left.
    bool Play(UINT32 played) {
        int released = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            padding = played < padding ? padding - played : 0;
            released = buffersReleased;
        }
        return WaitUntil([&] { return buffersReleased > released; });
    }
    // A call noted, and what it changes changed, in one step: a test that has seen the one sees the other.
    template <typename Change>
    void Note(const std::string& call, Change change) {
        {
            std::lock_guard<std::mutex> hold(lock);
            change();
            if (!call.empty()) calls.push_back(call);
        }
        changed.notify_all();
    }

    // IUnknown: one object for the test's whole run, never freed; it counts what the device holds of it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        Note("", [&] { --references; });
        return 1;
    }
    // The test's own reference handed out: one more held.
    template <typename Interface>
    Interface* HandOut() {
        std::lock_guard<std::mutex> hold(lock);
        ++references;
        return static_cast<Interface*>(this);
    }

    // IMMDeviceEnumerator.
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice** device) override {
        *device = HandOut<IMMDevice>();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }

    // IMMDevice.
    HRESULT STDMETHODCALLTYPE Activate(REFIID, DWORD, PROPVARIANT*, void** client) override {
        *client = HandOut<IAudioClient>();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD*) override { return E_NOTIMPL; }

    // IAudioClient.
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD flags, REFERENCE_TIME, REFERENCE_TIME,
                                         const WAVEFORMATEX*, LPCGUID) override {
        Note("Initialize", [&] {
            padding = 0;  // a new stream holds nothing yet
            streamFlags = flags;
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        *frames = bufferFrames;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* frames) override {
        std::lock_guard<std::mutex> hold(lock);
        *frames = padding;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*, WAVEFORMATEX**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Start() override {
        Note("Start", [&] { started = true; });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        Note("Stop", [&] { started = false; });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        Note("Reset", [&] { padding = 0; });
        return S_OK;
    }
    // Taken, as Windows takes it from a client opened for events, and never set.
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override {
        std::lock_guard<std::mutex> hold(lock);
        return streamFlags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK ? S_OK : AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
    }
    HRESULT STDMETHODCALLTYPE GetService(REFIID, void** render) override {
        *render = HandOut<IAudioRenderClient>();
        return S_OK;
    }

    // IAudioRenderClient.
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** out) override {
        data.assign(static_cast<size_t>(frames) * 2, 0);
        *out = reinterpret_cast<BYTE*>(data.data());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames, DWORD) override {
        const bool sounding = data[0] != 0;
        Note("Fill " + std::to_string(frames) + (sounding ? " sounding" : ""), [&] {
            padding += frames;
            ++buffersReleased;
        });
        return S_OK;
    }
} endpoint;

}  // namespace

// CoCreateInstance as the device's thread sees it: the test's endpoint for the enumerator, the system's for
// anything else.
extern "C" {
extern decltype(&CoCreateInstance) __real___imp_CoCreateInstance;
static HRESULT WINAPI CreateWithFakeEndpoint(REFCLSID what, LPUNKNOWN outer, DWORD context, REFIID kind,
                                             LPVOID* out) {
    if (IsEqualCLSID(what, __uuidof(MMDeviceEnumerator))) {
        *out = endpoint.HandOut<IMMDeviceEnumerator>();
        return S_OK;
    }
    return __real___imp_CoCreateInstance(what, outer, context, kind, out);
}
decltype(&CoCreateInstance) __wrap___imp_CoCreateInstance = CreateWithFakeEndpoint;
}

namespace {

struct IdleCase {
    const char* name;
    UINT32 bufferFrames;
    UINT32 playedEachPeriod;  // frames the engine plays before the thread fills again
    int periodsBeforeStop;    // of silence handed over: a fifth of a second of it, and the whole buffer silent
};

const IdleCase kIdleCases[] = {
    {"100 ms buffer, drained between fills", 4410, 4410, 2},
    {"300 ms buffer, a third played between fills", 13230, 4410, 3},
    {"10 ms played between fills", 4410, 441, 20},
};

// The calls the device made since the `before`th.
std::vector<std::string> CallsSince(size_t before) {
    std::lock_guard<std::mutex> hold(endpoint.lock);
    return std::vector<std::string>(endpoint.calls.begin() + static_cast<long>(before), endpoint.calls.end());
}

TEST(WasapiDevice, FillsOnItsOwnClockStopsAfterSilenceAndStartsAgainFromTheFirstSampleOfASound) {
    ASSERT_EQ(OpenLog("sound_device_test.log"), 0);
    SetSoundDeviceReleaseDelay(INFINITE);
    for (const IdleCase& c : kIdleCases) {
        SCOPED_TRACE(c.name);
        endpoint.Clear();
        endpoint.bufferFrames = c.bufferFrames;
        ASSERT_EQ(StartSoundDevice(), 0);
        ASSERT_TRUE(endpoint.WaitUntil([] { return endpoint.started; }));
        for (int period = 1; period < c.periodsBeforeStop; ++period) {
            ASSERT_TRUE(endpoint.Play(c.playedEachPeriod)) << "period " << period;
            EXPECT_TRUE(endpoint.started) << "period " << period;
        }
        ASSERT_TRUE(endpoint.Play(c.playedEachPeriod));
        ASSERT_TRUE(endpoint.WaitUntil([] { return !endpoint.started; })) << "the stream runs on in silence";
        ASSERT_TRUE(endpoint.WaitUntil([] { return IsSoundDeviceIdle(); }));

        std::vector<int16_t> samples(2000, 1000);
        const int sound = StoreSound(std::move(samples), 1);
        ASSERT_GT(sound, 0);
        const size_t before = endpoint.calls.size();
        ASSERT_EQ(PlaySound(sound, PlayBackground, true), 0);
        ASSERT_TRUE(endpoint.WaitUntil([] { return endpoint.started; }));
        EXPECT_EQ(CallsSince(before), (std::vector<std::string>{
                                          "Reset", "Fill " + std::to_string(c.bufferFrames) + " sounding", "Start"}));
        EXPECT_FALSE(IsSoundDeviceIdle());
        EndSoundDevice();
        EXPECT_EQ(endpoint.references, 0);
    }
    CloseLog();
    DeleteFileA("sound_device_test.log");
}

TEST(WasapiDevice, ReleasesALongStoppedStreamAndOpensItAgainForTheNextSound) {
    ASSERT_EQ(OpenLog("sound_device_test.log"), 0);
    SetSoundDeviceReleaseDelay(0);
    endpoint.Clear();
    ASSERT_EQ(StartSoundDevice(), 0);
    ASSERT_TRUE(endpoint.WaitUntil([] { return endpoint.started; }));
    ASSERT_TRUE(endpoint.Play(4410));
    ASSERT_TRUE(endpoint.Play(4410));
    // Stopped, then released: only the enumerator is held.
    ASSERT_TRUE(endpoint.WaitUntil([] { return !endpoint.started && endpoint.references == 1; }))
        << "the stopped stream is held: " << endpoint.references << " references";

    const int sound = StoreSound(std::vector<int16_t>(2000, 1000), 1);
    ASSERT_GT(sound, 0);
    const size_t before = endpoint.calls.size();
    ASSERT_EQ(PlaySound(sound, PlayBackground, true), 0);
    ASSERT_TRUE(endpoint.WaitUntil([] { return endpoint.started; }));
    EXPECT_EQ(CallsSince(before), (std::vector<std::string>{"Initialize", "Fill 4410 sounding", "Start"}));
    // The stream opened again plays on as the first did.
    EXPECT_TRUE(endpoint.Play(4410)) << "no buffer mixed on the new stream";
    EndSoundDevice();
    EXPECT_EQ(endpoint.references, 0);
    SetSoundDeviceReleaseDelay(1000);
    CloseLog();
    DeleteFileA("sound_device_test.log");
}

}  // namespace
