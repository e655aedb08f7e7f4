// A WAV file held in memory, made ready to play: the RIFF chunks are walked, PCM data is used
// where it lies and any other format is converted to 16-bit PCM once, when the file is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_mixer.h"

namespace qn {

struct WavPcm {
    PcmFormat format;
    const uint8_t* data = nullptr;  // the PCM bytes, inside the image or inside `converted`
    uint32_t size = 0;              // whole frames only
    std::vector<uint8_t> converted;
    bool wasConverted = false;
};

// Error codes of the walk (negative, as the sound thread reports them).
enum WavError : int {
    kWavOpenFailed = -10030,
    kWavNotRiff = -10040,
    kWavNotWave = -10050,
    kWavNoFormat = -10060,
    kWavNoData = -10080,
    kWavDataUnreadable = -10090,
    kWavNoConversion = -10200,
    kWavConversionBuffer = -10210,
    kWavConversionOutput = -10220,
};

// Reads the image (which must outlive `out` when the data is used in place): 0, or a WavError.
int openWavImage(const uint8_t* image, size_t size, WavPcm* out);

}  // namespace qn
