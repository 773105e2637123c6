// Sounds from MP3 files, decoded in full by Media Foundation: a source reader on a byte stream over the file's
// bytes in memory, giving 16-bit PCM, brought to two channels at the mixer's rate here for the core's loading,
// which reads the file, hands the samples to the mixer and logs. Media Foundation is loaded at run time
// (LoadLibraryW), so that on Windows' N editions without the Media Feature Pack the game still starts, silent.
// Depends on mfplat, mfreadwrite (at run time) and shlwapi (the memory stream).
#include "windows/mf_sounds.h"

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/asset_limits.h"
#include "core/asset_loads.h"
#include "log.h"
#include "windows/com_pointer.h"

namespace {
using StartupFunction = HRESULT(WINAPI*)(ULONG, DWORD);
using ShutdownFunction = HRESULT(WINAPI*)();
using CreateByteStreamFunction = HRESULT(WINAPI*)(IUnknown*, IMFByteStream**);
using CreateReaderFunction = HRESULT(WINAPI*)(IMFByteStream*, IMFAttributes*, IMFSourceReader**);
using CreateMediaTypeFunction = HRESULT(WINAPI*)(IMFMediaType**);

// A DLL loaded at run time, freed however the start ends.
struct Library {
    HMODULE module = nullptr;
    ~Library() { Free(); }
    void Free() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }
    // Kept loaded until the process ends: freed here would be unmapped under a thread still leaving it.
    void Keep() { module = nullptr; }
};
}  // namespace

static struct {
    Library platformLibrary;  // mfplat.dll
    Library readerLibrary;    // mfreadwrite.dll
    bool started = false;     // MFStartup succeeded
    ShutdownFunction shutdown = nullptr;
    CreateByteStreamFunction createByteStream = nullptr;
    CreateReaderFunction createReader = nullptr;
    CreateMediaTypeFunction createMediaType = nullptr;
    std::string missing;  // why there is no decoder, for the log of each sound refused
} decoder;

template <typename Function>
static Function FindFunction(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void StartSoundDecoder() {
    if (decoder.started) return;
    // Only from the system's own folder: a DLL of that name beside the game is never loaded.
    decoder.platformLibrary.module = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    decoder.readerLibrary.module = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!decoder.platformLibrary.module || !decoder.readerLibrary.module) {
        decoder.missing = "Media Foundation is not installed (a Windows N edition without the Media Feature Pack)";
        WriteLog("Sound: %s; the game runs silent", decoder.missing.c_str());
        decoder.platformLibrary.Free();
        decoder.readerLibrary.Free();
        return;
    }
    HMODULE platform = decoder.platformLibrary.module;
    const auto startup = FindFunction<StartupFunction>(platform, "MFStartup");
    decoder.shutdown = FindFunction<ShutdownFunction>(platform, "MFShutdown");
    decoder.createByteStream = FindFunction<CreateByteStreamFunction>(platform, "MFCreateMFByteStreamOnStream");
    decoder.createMediaType = FindFunction<CreateMediaTypeFunction>(platform, "MFCreateMediaType");
    decoder.createReader =
        FindFunction<CreateReaderFunction>(decoder.readerLibrary.module, "MFCreateSourceReaderFromByteStream");
    if (!startup || !decoder.shutdown || !decoder.createByteStream || !decoder.createMediaType ||
        !decoder.createReader) {
        decoder.missing = "Media Foundation lacks the functions the game needs";
    } else {
        const HRESULT result = startup(MF_VERSION, MFSTARTUP_LITE);
        decoder.started = SUCCEEDED(result);
        if (!decoder.started) decoder.missing = "Media Foundation could not start";
    }
    if (!decoder.started) {
        WriteLog("Sound: %s; the game runs silent", decoder.missing.c_str());
        decoder.platformLibrary.Free();
        decoder.readerLibrary.Free();
    }
}

void EndSoundDecoder() {
    if (!decoder.started) return;
    decoder.shutdown();
    decoder.started = false;
    // MFShutdown does not wait for the threads of Media Foundation's work queues and of its decoders to leave
    // their code: once started, the two libraries stay loaded until the process ends.
    decoder.platformLibrary.Keep();
    decoder.readerLibrary.Keep();
}

static std::string DescribeFailure(const char* what, HRESULT result) {
    char text[160];
    snprintf(text, sizeof text, "%s (0x%08lx)", what, static_cast<unsigned long>(result));
    return text;
}

// The core's loading calls this: the whole MP3 through a source reader, refused before decoding when its Xing or
// Info header claims more than ten minutes (Media Foundation does not say what the header claims, libmpg123 on
// Linux does), and as soon as it has decoded more than ten minutes whatever it claimed.
DecodedSound DecodeMp3Sound(const unsigned char* bytes, size_t size) {
    DecodedSound sound;
    if (!CheckMp3ClaimedSeconds(bytes, size, &sound)) return sound;
    ComPointer<IStream> memory;
    *memory.Put() = SHCreateMemStream(bytes, static_cast<UINT>(size));
    if (!memory) {
        sound.error = "there is not memory enough for it";
        return sound;
    }
    ComPointer<IMFByteStream> stream;
    HRESULT result = decoder.createByteStream(memory.Get(), stream.Put());
    if (FAILED(result)) {
        sound.error = DescribeFailure("no byte stream over it", result);
        return sound;
    }
    // The source resolver is told what the bytes are, having no file name to go by.
    ComPointer<IMFAttributes> streamAttributes;
    if (SUCCEEDED(stream->QueryInterface(IID_IMFAttributes, streamAttributes.PutVoid())))
        streamAttributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, L"audio/mpeg");
    ComPointer<IMFSourceReader> reader;
    result = decoder.createReader(stream.Get(), nullptr, reader.Put());
    if (FAILED(result)) {
        sound.error = DescribeFailure("Media Foundation cannot read it", result);
        return sound;
    }
    reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), TRUE);
    ComPointer<IMFMediaType> pcm;
    result = decoder.createMediaType(pcm.Put());
    if (SUCCEEDED(result)) {
        pcm->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        pcm->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
        pcm->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
        result = reader->SetCurrentMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), nullptr,
                                             pcm.Get());
    }
    ComPointer<IMFMediaType> current;
    if (SUCCEEDED(result))
        result = reader->GetCurrentMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), current.Put());
    UINT32 rate = 0, channels = 0, bits = 0;
    if (SUCCEEDED(result)) {
        current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
        current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
        current->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits);
    }
    if (FAILED(result) || rate == 0 || rate > 384000 || channels == 0 || channels > 8 || bits != 16) {
        sound.error = DescribeFailure("it does not decode to 16-bit PCM", result);
        return sound;
    }
    sound.rate = static_cast<int>(rate);
    sound.channels = static_cast<int>(channels);
    const unsigned long long maxSamples =
        static_cast<unsigned long long>(kMaxSoundSeconds * rate) * channels;
    for (;;) {
        DWORD flags = 0;
        ComPointer<IMFSample> sample;
        result = reader->ReadSample(static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM), 0, nullptr, &flags,
                                    nullptr, sample.Put());
        if (FAILED(result)) {
            sound.error = DescribeFailure("it could not be decoded", result);
            return sound;
        }
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) break;
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
            sound.error = "its format changes part way through";
            return sound;
        }
        if (!sample) continue;
        ComPointer<IMFMediaBuffer> buffer;
        if (FAILED(sample->ConvertToContiguousBuffer(buffer.Put()))) continue;
        BYTE* data = nullptr;
        DWORD length = 0;
        if (FAILED(buffer->Lock(&data, nullptr, &length))) continue;
        const size_t count = length / sizeof(int16_t);
        if (sound.samples.size() + count > maxSamples) {
            buffer->Unlock();
            sound.error = DescribeSoundTooLong(kMaxSoundSeconds + 1);
            return sound;
        }
        const int16_t* pcmSamples = reinterpret_cast<const int16_t*>(data);
        sound.samples.insert(sound.samples.end(), pcmSamples, pcmSamples + count);
        buffer->Unlock();
    }
    if (sound.samples.empty()) sound.error = "it holds no sound";
    return sound;
}

// The core's loading calls this: interleaved samples of any channel count to two channels (mono doubled, more
// than two: the first two), at `to` Hz by linear interpolation where the file's rate differs.
void ConvertSoundToMixer(DecodedSound* sound, int to) {
    const size_t frames = sound->samples.size() / static_cast<size_t>(sound->channels);
    const int right = sound->channels > 1 ? 1 : 0;
    const size_t outFrames =
        sound->rate == to ? frames : static_cast<size_t>(static_cast<unsigned long long>(frames) * to / sound->rate);
    std::vector<int16_t> stereo(outFrames * 2);
    if (sound->rate == to) {
        for (size_t i = 0; i < frames; ++i) {
            stereo[2 * i] = sound->samples[i * sound->channels];
            stereo[2 * i + 1] = sound->samples[i * sound->channels + right];
        }
    } else {
        for (size_t i = 0; i < outFrames; ++i) {
            const unsigned long long position = static_cast<unsigned long long>(i) * sound->rate;
            const size_t at = static_cast<size_t>(position / to);
            const long long fraction = static_cast<long long>(position % to);
            const size_t next = at + 1 < frames ? at + 1 : at;
            for (int c = 0; c < 2; ++c) {
                const int channel = c == 0 ? 0 : right;
                const long long a = sound->samples[at * sound->channels + channel];
                const long long b = sound->samples[next * sound->channels + channel];
                stereo[2 * i + c] = static_cast<int16_t>(a + (b - a) * fraction / to);
            }
        }
    }
    sound->samples = std::move(stereo);
    sound->rate = to;
    sound->channels = 2;
}

const char* DescribeMissingSoundDecoder() {
    return decoder.started ? nullptr : decoder.missing.empty() ? "there is no decoder" : decoder.missing.c_str();
}

// Sounds are decoded at once, in LoadSound.
SoundCheckFunction GetMp3SoundCheck() {
    return nullptr;
}
