// libFuzzer target: a sound file as the sound engine loads it. An input that starts with "RIFF"
// takes the WAV walk (and conversion through libsndfile), where every PCM byte that comes back
// is read; anything else is opened as Ogg Vorbis, checked as the engine checks it, and decoded
// for up to one second of PCM. Each corpus folder named on the command line is seeded with a
// short Ogg tone and small WAVs: 16-bit PCM, mu-law and IMA ADPCM.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "ogg_encode.h"
#include "sound/ogg_image.h"
#include "sound/wav_image.h"

namespace {

namespace fs = std::filesystem;

// Garbage headers may claim any rate; one second of PCM is never taken as more than this.
constexpr int64_t kLargestSecond = 8 * 384000 * 2;
// A damaged stream may return holes without end; the decode loop gives up after this many reads.
constexpr int kMostReads = 2000;

// A mono 8 kHz WAV: a format record of `tag` with its extension (if any), then the data.
std::vector<uint8_t> wavFile(uint16_t tag, uint16_t bits, uint16_t blockAlign, const std::vector<uint8_t>& extension,
                             const std::vector<uint8_t>& samples) {
    const size_t formatSize = 16 + (extension.empty() ? 0 : 2 + extension.size());
    std::vector<uint8_t> file(12 + 8 + formatSize + 8 + samples.size());
    uint8_t* p = file.data();
    std::memcpy(p, "RIFF", 4);
    qn::writeU32(p + 4, uint32_t(file.size() - 8));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qn::writeU32(p + 16, uint32_t(formatSize));
    qn::writeU16(p + 20, tag);
    qn::writeU16(p + 22, 1);
    qn::writeU32(p + 24, 8000);
    qn::writeU32(p + 28, 8000 * blockAlign);
    qn::writeU16(p + 32, blockAlign);
    qn::writeU16(p + 34, bits);
    p += 36;
    if (!extension.empty()) {
        qn::writeU16(p, uint16_t(extension.size()));
        p = std::copy(extension.begin(), extension.end(), p + 2);
    }
    std::memcpy(p, "data", 4);
    qn::writeU32(p + 4, uint32_t(samples.size()));
    std::copy(samples.begin(), samples.end(), p + 8);
    return file;
}

void seedCorpusFolders(int argc, char** argv) {
    std::vector<int16_t> tone(2000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i % 20) * 1000 - 10000);
    qn::OggEncodeSettings settings;
    settings.channels = 1;
    settings.sampleRate = 8000;
    const auto* pcm = reinterpret_cast<const uint8_t*>(tone.data());
    const std::vector<uint8_t> seeds[] = {
        qn::encodeOggVorbis(tone, settings),
        wavFile(1, 16, 2, {}, std::vector<uint8_t>(pcm, pcm + 128)),
        wavFile(7, 8, 1, {}, std::vector<uint8_t>(pcm, pcm + 16)),
        // IMA ADPCM: blocks of 64 bytes, a 4-byte header and 120 nibbles, so 121 frames each.
        wavFile(0x11, 4, 64, {121, 0}, std::vector<uint8_t>(pcm, pcm + 128)),
    };
    const char* names[] = {"tone.ogg", "pcm16.wav", "mulaw.wav", "ima_adpcm.wav"};
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' || !fs::is_directory(argv[i])) continue;
        for (size_t seed = 0; seed < std::size(seeds); ++seed) {
            const fs::path path = fs::path(argv[i]) / names[seed];
            if (!fs::exists(path)) {
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(seeds[seed].data()), std::streamsize(seeds[seed].size()));
            }
        }
    }
}

// Every byte is read, so that AddressSanitizer sees data that does not lie where it is said to.
void readAll(const uint8_t* data, size_t size) {
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = uint8_t(sum + data[i]);
    volatile uint8_t sink = sum;
    (void)sink;
}

void openWav(const uint8_t* data, size_t size) {
    qn::WavPcm pcm;
    if (qn::openWavImage(data, size, &pcm) == 0) readAll(pcm.data, pcm.size);
}

void openOgg(const uint8_t* data, size_t size) {
    qn::OggStreamInfo info;
    if (qn::inspectOggImage(data, size, &info) != 0) return;
    qn::OggImage image{data, size, 0};
    OggVorbis_File file;
    if (qn::openOggImage(&file, &image) != 0) return;
    const int64_t second =
        std::min<int64_t>(int64_t(info.format.sampleRate) * info.format.channels * 2, kLargestSecond);
    char pcm[4096];
    int64_t decoded = 0;
    int section = 0;
    for (int reads = 0; decoded < second && reads < kMostReads; ++reads) {
        const long bytes = ov_read(&file, pcm, sizeof pcm, 0, 2, 1, &section);
        if (bytes == 0 || (bytes < 0 && bytes != OV_HOLE)) break;
        if (bytes > 0) decoded += bytes;
    }
    ov_clear(&file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    seedCorpusFolders(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) {
        openWav(data, size);
    } else {
        openOgg(data, size);
    }
    return 0;
}
