// WAV images: the RIFF walk on files built here byte by byte (damaged ones must give the walk's
// code, never a read past the image), PCM used where it lies, and the other formats written by
// libsndfile into memory and converted back to 16-bit PCM close to the tone they were made from.
// Every image is handed over in a heap block of exactly its size, so that the sanitizer build
// sees any read past its end.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/little_endian.h"
#include "sound/wav_image.h"

namespace qn {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::literals;

void appendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void appendU16(Bytes& out, uint16_t value) {
    out.resize(out.size() + 2);
    writeU16(out.data() + out.size() - 2, value);
}

void appendU32(Bytes& out, uint32_t value) {
    out.resize(out.size() + 4);
    writeU32(out.data() + out.size() - 4, value);
}

Bytes operator+(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A chunk with its pad byte when its size is odd; `size` overrides the size written.
Bytes chunk(std::string_view id, const Bytes& body, int64_t size = -1) {
    Bytes out;
    appendText(out, id);
    appendU32(out, uint32_t(size < 0 ? int64_t(body.size()) : size));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2) out.push_back(0);
    return out;
}

// A format record of 16 bytes (no extension size) with consistent rate and block fields.
Bytes formatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes out;
    appendU16(out, tag);
    appendU16(out, channels);
    appendU32(out, rate);
    appendU32(out, rate * channels * bits / 8);
    appendU16(out, uint16_t(channels * bits / 8));
    appendU16(out, bits);
    return out;
}

Bytes fmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    return chunk("fmt ", formatBody(tag, channels, rate, bits));
}

Bytes dataChunk(size_t bytes) {
    Bytes body(bytes);
    for (size_t i = 0; i < bytes; ++i) body[i] = uint8_t(0x40 + i);
    return chunk("data", body);
}

// "RIFF", its size (by default that of everything after it), "WAVE" and the chunks.
Bytes riff(const Bytes& chunks, int64_t size = -1) {
    Bytes out;
    appendText(out, "RIFF");
    appendU32(out, uint32_t(size < 0 ? int64_t(chunks.size() + 4) : size));
    appendText(out, "WAVE");
    return out + chunks;
}

Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }

// The image lives in a block of exactly its size for as long as the result points into it.
struct OpenedWav {
    std::unique_ptr<uint8_t[]> image;
    WavPcm pcm;
    int result = 0;
};

std::unique_ptr<OpenedWav> openWav(const Bytes& file) {
    auto opened = std::make_unique<OpenedWav>();
    opened->image.reset(new uint8_t[file.size()]);
    if (!file.empty()) std::memcpy(opened->image.get(), file.data(), file.size());
    opened->result = openWavImage(opened->image.get(), file.size(), &opened->pcm);
    return opened;
}

struct DamagedCase {
    const char* name;
    Bytes file;
    int code;
};

TEST(WavImage, DamagedFilesGiveTheirCode) {
    const Bytes fmt = fmtChunk(1, 1, 8000, 8);
    const Bytes data = dataChunk(6);
    Bytes shortFormat = formatBody(1, 1, 8000, 8);
    shortFormat.resize(14);
    const DamagedCase cases[] = {
        {"zero-length image", {}, kWavOpenFailed},
        {"shorter than a RIFF header", text("RIFF\4\0\0\0WAV"sv), kWavNotRiff},
        {"big-endian RIFX", text("RIFX\4\0\0\0WAVE"sv), kWavNotRiff},
        {"not a RIFF file at all", text("OggS\0\2\0\0\0\0\0\0\0\0"sv), kWavNotRiff},
        {"RIFF of another form", text("RIFF\4\0\0\0AVI "sv), kWavNotWave},
        {"nothing after the form type", riff({}), kWavNoFormat},
        {"no format chunk", riff(data), kWavNoFormat},
        {"format chunk of 14 bytes", riff(chunk("fmt ", shortFormat) + data), kWavNoFormat},
        {"format chunk running past the image", riff(chunk("fmt ", formatBody(1, 1, 8000, 8), 40)), kWavNoFormat},
        {"chunk before the format running past the image", riff(chunk("LIST", text("INFO"sv), 1000) + fmt + data),
         kWavNoFormat},
        {"RIFF size too small to hold the format", riff(fmt + data, 3), kWavNoFormat},
        {"no data chunk", riff(fmt + chunk("LIST", text("INFO"sv))), kWavNoData},
        {"RIFF size ending before the data chunk", riff(fmt + data, 4 + 24), kWavNoData},
        {"data size running past the image", riff(fmt + chunk("data", Bytes(6), 7)), kWavDataUnreadable},
        {"data size near 4 GiB", riff(fmt + chunk("data", Bytes(6), 0xFFFFFFFF)), kWavDataUnreadable},
        {"RIFF size cutting the data chunk short", riff(fmt + data, 4 + 24 + 8 + 2), kWavDataUnreadable},
        {"unknown format tag", riff(fmtChunk(0x1234, 1, 8000, 8) + data), kWavNoConversion},
        {"PCM with three channels", riff(fmtChunk(1, 3, 8000, 8) + dataChunk(6)), kWavNoConversion},
        {"PCM at rate 0", riff(fmtChunk(1, 1, 0, 16) + data), kWavNoConversion},
        {"IMA ADPCM without its extension", riff(fmtChunk(0x11, 1, 8000, 4) + data), kWavNoConversion},
    };
    for (const DamagedCase& test : cases) {
        const auto opened = openWav(test.file);
        EXPECT_EQ(opened->result, test.code) << test.name;
        EXPECT_EQ(opened->pcm.data, nullptr) << test.name;
    }
    // The pipeline hands a zero-length file over without a block.
    WavPcm pcm;
    EXPECT_EQ(openWavImage(nullptr, 0, &pcm), kWavOpenFailed);
}

struct InPlaceCase {
    const char* name;
    Bytes file;
    PcmFormat format;
    uint32_t size;  // whole frames of the data chunk
};

TEST(WavImage, PcmIsUsedInPlace) {
    Bytes extended = formatBody(1, 2, 44100, 16);
    appendU16(extended, 0);
    Bytes unpadded = dataChunk(3);
    unpadded.pop_back();
    const InPlaceCase cases[] = {
        {"8-bit mono", riff(fmtChunk(1, 1, 8000, 8) + dataChunk(5)), {1, 8000, 8}, 5},
        {"8-bit stereo, half a frame left over", riff(fmtChunk(1, 2, 11025, 8) + dataChunk(7)), {2, 11025, 8}, 6},
        {"16-bit mono, half a frame left over", riff(fmtChunk(1, 1, 22050, 16) + dataChunk(7)), {1, 22050, 16}, 6},
        {"16-bit stereo with an 18-byte format", riff(chunk("fmt ", extended) + dataChunk(10)), {2, 44100, 16}, 8},
        {"data before format", riff(dataChunk(8) + fmtChunk(1, 2, 48000, 16)), {2, 48000, 16}, 8},
        {"odd chunk with its pad before the format",
         riff(chunk("LIST", text("INFOabc"sv)) + fmtChunk(1, 1, 8000, 16) + dataChunk(4)),
         {1, 8000, 16},
         4},
        {"RIFF size past the image", riff(fmtChunk(1, 1, 8000, 8) + dataChunk(3), 5000), {1, 8000, 8}, 3},
        {"empty data", riff(fmtChunk(1, 1, 8000, 8) + dataChunk(0)), {1, 8000, 8}, 0},
        {"odd data chunk last, its pad missing", riff(fmtChunk(1, 1, 8000, 8) + unpadded), {1, 8000, 8}, 3},
    };
    for (const InPlaceCase& test : cases) {
        const auto opened = openWav(test.file);
        ASSERT_EQ(opened->result, 0) << test.name;
        const WavPcm& pcm = opened->pcm;
        EXPECT_FALSE(pcm.wasConverted) << test.name;
        EXPECT_TRUE(pcm.converted.empty()) << test.name;
        EXPECT_EQ(pcm.format.channels, test.format.channels) << test.name;
        EXPECT_EQ(pcm.format.sampleRate, test.format.sampleRate) << test.name;
        EXPECT_EQ(pcm.format.bitsPerSample, test.format.bitsPerSample) << test.name;
        EXPECT_EQ(pcm.size, test.size) << test.name;
        // The data chunk's body, where it lies in the image (its bytes count up from 0x40).
        const Bytes marker = text("data"sv);
        const auto found = std::search(test.file.begin(), test.file.end(), marker.begin(), marker.end());
        EXPECT_EQ(pcm.data, opened->image.get() + (found - test.file.begin()) + 8) << test.name;
        if (pcm.size) {
            EXPECT_EQ(pcm.data[0], 0x40) << test.name;
        }
    }
}

// libsndfile writes into a growing block of memory.
struct MemoryFile {
    Bytes bytes;
    sf_count_t position = 0;
};

SF_VIRTUAL_IO memoryFileIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* file) { return sf_count_t(static_cast<MemoryFile*>(file)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* opaque) {
        auto& file = *static_cast<MemoryFile*>(opaque);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? file.position
                                                     : sf_count_t(file.bytes.size());
        file.position = std::max<sf_count_t>(base + offset, 0);
        return file.position;
    };
    io.read = [](void* out, sf_count_t count, void* opaque) {
        auto& file = *static_cast<MemoryFile*>(opaque);
        const sf_count_t bytes = std::clamp<sf_count_t>(sf_count_t(file.bytes.size()) - file.position, 0, count);
        std::memcpy(out, file.bytes.data() + file.position, size_t(bytes));
        file.position += bytes;
        return bytes;
    };
    io.write = [](const void* in, sf_count_t count, void* opaque) {
        auto& file = *static_cast<MemoryFile*>(opaque);
        if (file.bytes.size() < size_t(file.position + count)) file.bytes.resize(size_t(file.position + count));
        std::memcpy(file.bytes.data() + file.position, in, size_t(count));
        file.position += count;
        return count;
    };
    io.tell = [](void* file) { return static_cast<MemoryFile*>(file)->position; };
    return io;
}

// Tones of a known pitch and amplitude: 440 Hz at half scale on the left (or only) channel,
// 660 Hz at a quarter of full scale on the right.
constexpr double kPitches[] = {440, 660};
constexpr double kAmplitudes[] = {0.5, 0.25};

// `samples` (interleaved, full scale ±1.0) as a file of `format` written by libsndfile.
Bytes writeWithSndfile(int format, int channels, int rate, const std::vector<float>& samples) {
    MemoryFile file;
    SF_VIRTUAL_IO io = memoryFileIo();
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    EXPECT_NE(sound, nullptr) << sf_strerror(nullptr);
    if (!sound) return {};
    const auto frames = sf_count_t(samples.size()) / channels;
    EXPECT_EQ(sf_writef_float(sound, samples.data(), frames), frames);
    sf_close(sound);
    return file.bytes;
}

Bytes writeTone(int format, int channels, int rate, double seconds) {
    const auto frames = size_t(rate * seconds);
    std::vector<float> samples(frames * size_t(channels));
    for (size_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const double phase = 2 * M_PI * kPitches[channel] * double(frame) / rate;
            samples[frame * size_t(channels) + size_t(channel)] = float(kAmplitudes[channel] * std::sin(phase));
        }
    }
    return writeWithSndfile(format, channels, rate, samples);
}

// MPEG layer III in a WAV file: libsndfile writes the bare stream, wrapped here in a RIFF
// with the layer III format record (tag 0x55 and its 12-byte extension).
Bytes writeMp3Wav(int channels, int rate, double seconds) {
    const Bytes stream = writeTone(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, channels, rate, seconds);
    Bytes format = formatBody(0x55, uint16_t(channels), uint32_t(rate), 0);
    writeU32(format.data() + 8, 16000);  // bytes per second of 128 kbit/s
    writeU16(format.data() + 12, 1);
    appendU16(format, 12);
    appendU16(format, 1);     // MPEG layer III id
    appendU32(format, 2);     // padding off
    appendU16(format, 418);   // block size
    appendU16(format, 1);     // frames per block
    appendU16(format, 1393);  // codec delay
    return riff(chunk("fmt ", format) + chunk("data", stream));
}

struct Measured {
    double pitch;
    double amplitude;  // of full scale
};

// Pitch from the rising zero crossings, amplitude from the RMS level.
Measured measureTone(const WavPcm& pcm, int channel, size_t frames) {
    const int channels = pcm.format.channels;
    auto sample = [&](size_t frame) {
        return double(readI16(pcm.data + 2 * (frame * size_t(channels) + size_t(channel))));
    };
    size_t rising = 0;
    double power = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t frame = 0; frame < frames; ++frame) {
        power += sample(frame) * sample(frame);
        if (frame > 0 && sample(frame - 1) < 0 && sample(frame) >= 0) {
            if (rising++ == 0) first = frame;
            last = frame;
        }
    }
    const double cycles = double(rising - 1);
    return {cycles * pcm.format.sampleRate / double(last - first), std::sqrt(2 * power / double(frames)) / 32768};
}

struct ConversionCase {
    const char* name;
    Bytes file;
    int channels;
    int rate;
    double amplitudeTolerance;
};

TEST(WavImage, OtherFormatsAreConvertedToPcm16) {
    constexpr double kSeconds = 0.5;
    auto tone = [&](int format, int channels, int rate) { return writeTone(format, channels, rate, kSeconds); };
    const ConversionCase cases[] = {
        {"IMA ADPCM", tone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 22050), 2, 22050, 0.03},
        {"MS ADPCM", tone(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 22050), 2, 22050, 0.03},
        {"mu-law", tone(SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000), 1, 8000, 0.02},
        {"A-law", tone(SF_FORMAT_WAV | SF_FORMAT_ALAW, 2, 8000), 2, 8000, 0.02},
        {"GSM 6.10", tone(SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000), 1, 8000, 0.08},
        {"32-bit float", tone(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100), 2, 44100, 0.01},
        {"24-bit PCM", tone(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000), 1, 48000, 0.01},
        {"16-bit PCM in an extensible format", tone(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 32000), 2, 32000, 0.01},
        {"MPEG layer III", writeMp3Wav(2, 44100, kSeconds), 2, 44100, 0.05},
    };
    for (const ConversionCase& test : cases) {
        ASSERT_FALSE(test.file.empty()) << test.name;
        const auto opened = openWav(test.file);
        ASSERT_EQ(opened->result, 0) << test.name;
        const WavPcm& pcm = opened->pcm;
        EXPECT_TRUE(pcm.wasConverted) << test.name;
        EXPECT_EQ(pcm.data, pcm.converted.data()) << test.name;
        EXPECT_EQ(pcm.format.channels, test.channels) << test.name;
        EXPECT_EQ(pcm.format.sampleRate, uint32_t(test.rate)) << test.name;
        EXPECT_EQ(pcm.format.bitsPerSample, 16) << test.name;
        ASSERT_EQ(pcm.size % pcm.format.blockAlign(), 0u) << test.name;
        // Block codecs pad their last block with silence.
        const auto frames = size_t(test.rate * kSeconds);
        const size_t decoded = pcm.size / pcm.format.blockAlign();
        ASSERT_GE(decoded, frames) << test.name;
        EXPECT_LE(decoded, frames + 2048) << test.name;
        for (int channel = 0; channel < test.channels; ++channel) {
            const Measured tone = measureTone(pcm, channel, frames);
            EXPECT_NEAR(tone.pitch, kPitches[channel], kPitches[channel] * 0.01) << test.name << " channel " << channel;
            EXPECT_NEAR(tone.amplitude, kAmplitudes[channel], kAmplitudes[channel] * test.amplitudeTolerance)
                << test.name << " channel " << channel;
        }
    }
}

TEST(WavImage, FloatBeyondFullScaleIsClippedNotWrapped) {
    const auto opened = openWav(writeWithSndfile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, {0.5f, 1.5f, -1.5f, -0.5f}));
    ASSERT_EQ(opened->result, 0);
    ASSERT_EQ(opened->pcm.size, 8u);
    const int16_t expected[] = {16384, 32767, -32768, -16384};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(readI16(opened->pcm.data + 2 * i), expected[i]) << i;
}

// Every cut of a good file, in place or converted, opens or gives one of the walk's codes.
TEST(WavImage, EveryTruncationIsRefusedCleanly) {
    const Bytes files[] = {
        riff(chunk("LIST", text("INFOabc"sv)) + fmtChunk(1, 2, 8000, 16) + dataChunk(64)),
        writeTone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 8000, 0.1),
    };
    const std::set<int> kWalkCodes{kWavOpenFailed, kWavNotRiff,        kWavNotWave,      kWavNoFormat,
                                   kWavNoData,     kWavDataUnreadable, kWavNoConversion, kWavConversionOutput};
    for (const Bytes& file : files) {
        for (size_t length = 0; length < file.size(); ++length) {
            const auto opened = openWav(Bytes(file.begin(), file.begin() + long(length)));
            EXPECT_TRUE(opened->result == 0 || kWalkCodes.count(opened->result))
                << "cut at " << length << ": " << opened->result;
        }
    }
}

}  // namespace
}  // namespace qn
