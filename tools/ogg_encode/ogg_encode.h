// Encodes 16-bit PCM as an Ogg Vorbis file held in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace qn {

struct OggEncodeSettings {
    int channels = 2;
    int sampleRate = 44100;
    float quality = 0.4f;  // libvorbisenc's VBR quality, -0.1 .. 1.0
    int serial = 1;        // the logical stream's serial number: the same input gives the same file
};

// `samples` holds interleaved frames. Empty when the encoder refuses the settings.
std::vector<uint8_t> encodeOggVorbis(const std::vector<int16_t>& samples, const OggEncodeSettings& settings);

}  // namespace qn
