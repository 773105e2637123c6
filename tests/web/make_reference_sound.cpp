// Writes the opening music as the Linux build hands it to its sound device: decoded by the Linux loader
// (libmpg123, at the device's 44.1 kHz) and played once from its start by the core's mixer, in 1024-frame
// buffers as SDL asks for them, until it has ended: raw signed 16-bit little-endian stereo, as long as the
// sound. The web player
// cases compare what the page hands to its audio output with it.
// Usage: make_reference_sound MP3 OUT.raw
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/asset_loads.h"
#include "core/mixer.h"
#include "log.h"
#include "sound.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s MP3 OUT.raw\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StartMixer(44100);
    const int sound = LoadSoundFromMemory(bytes.data(), bytes.size(), 3, argv[1]);
    if (sound < 0) {
        fprintf(stderr, "make_reference_sound: %s could not be loaded\n", argv[1]);
        return 1;
    }
    PlaySound(sound, PlayBackground, true);
    std::vector<int16_t> out;
    int16_t buffer[1024 * 2];
    while (CheckSoundPlaying(sound) == 1) {
        MixSounds(buffer, 1024);
        out.insert(out.end(), std::begin(buffer), std::end(buffer));
    }
    const long frames = GetSoundFrames(sound);
    EndMixer();
    // The buffer the sound ended in is silent after it: the file ends with the sound.
    out.resize(static_cast<size_t>(frames) * 2);
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(int16_t)));
    printf("make_reference_sound: %ld frames of sound (%zu handed over)\n", frames, out.size() / 2);
    return file ? 0 : 1;
}
