// libFuzzer target: a sound file as the sound engine loads it. An input that starts with "RIFF"
// takes the WAV walk (and conversion through libsndfile), where every PCM byte that comes back
// is read; anything else is opened as Ogg Vorbis, checked as the engine checks it, and decoded
// for up to one second of PCM. Each corpus folder named on the command line is seeded with a
// short Ogg tone and two small WAVs, 16-bit PCM and mu-law.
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

std::vector<uint8_t> wavFile(uint16_t tag, uint16_t bits, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> file(44 + samples.size());
    uint8_t* p = file.data();
    std::memcpy(p, "RIFF", 4);
    qn::writeU32(p + 4, uint32_t(file.size() - 8));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qn::writeU32(p + 16, 16);
    qn::writeU16(p + 20, tag);
    qn::writeU16(p + 22, 1);
    qn::writeU32(p + 24, 8000);
    qn::writeU32(p + 28, 8000 * bits / 8);
    qn::writeU16(p + 32, uint16_t(bits / 8));
    qn::writeU16(p + 34, bits);
    std::memcpy(p + 36, "data", 4);
    qn::writeU32(p + 40, uint32_t(samples.size()));
    std::copy(samples.begin(), samples.end(), p + 44);
    return file;
}

void seedCorpusFolders(int argc, char** argv) {
    std::vector<int16_t> tone(2000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i % 20) * 1000 - 10000);
    qn::OggEncodeSettings settings;
    settings.channels = 1;
    settings.sampleRate = 8000;
    const std::vector<uint8_t> seeds[] = {
        qn::encodeOggVorbis(tone, settings),
        wavFile(1, 16, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(tone.data()),
                                            reinterpret_cast<const uint8_t*>(tone.data() + 64))),
        wavFile(7, 8, std::vector<uint8_t>{0x80, 0x20, 0x00, 0x10, 0x90, 0xA0, 0xFF, 0x7F}),
    };
    const char* names[] = {"tone.ogg", "pcm16.wav", "mulaw.wav"};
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
    const int64_t second = std::min<int64_t>(int64_t(info.format.sampleRate) * info.format.channels * 2, kLargestSecond);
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
