// Ogg Vorbis images, encoded here: a good file reports its stream and decodes back to as many
// frames as were encoded; chained, truncated, random and empty images are refused with the
// open's codes. Every image is handed over in a heap block of exactly its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "ogg_encode.h"
#include "sound/ogg_image.h"

namespace qn {
namespace {

using Bytes = std::vector<uint8_t>;

// A 440 Hz tone at half scale on every channel.
std::vector<int16_t> tone(int channels, int rate, double seconds) {
    // Truncated to whole frames: 22050 Hz for 1.5 s gives 33075.
    const auto frames = size_t(rate * seconds);
    std::vector<int16_t> samples(frames * size_t(channels));
    for (size_t frame = 0; frame < frames; ++frame) {
        const auto value = int16_t(16000 * std::sin(2 * M_PI * 440 * double(frame) / rate));
        // Interleaved: each frame writes the same value into its channels side by side.
        std::fill_n(samples.begin() + long(frame) * channels, channels, value);
    }
    return samples;
}

// The serial lets two encodings form separate logical streams when joined.
Bytes encodeTone(int channels, int rate, double seconds, int serial = 1) {
    OggEncodeSettings settings;
    settings.channels = channels;
    settings.sampleRate = rate;
    settings.serial = serial;
    return encodeOggVorbis(tone(channels, rate, seconds), settings);
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Copies the file into a new heap block of exactly its size, so any read past the image leaves the
// block. An empty file gets a zero-length block and no copy.
int inspect(const Bytes& file, OggStreamInfo* info) {
    std::unique_ptr<uint8_t[]> image(new uint8_t[file.size()]);
    if (!file.empty()) std::memcpy(image.get(), file.data(), file.size());
    return inspectOggImage(image.get(), file.size(), info);
}

struct StreamCase {
    int channels;
    int rate;
    double seconds;
};

TEST(OggImage, GoodFileReportsItsStreamAndDecodesWhole) {
    const StreamCase cases[] = {{1, 22050, 1.5}, {2, 44100, 0.25}, {2, 8000, 3.0}};
    for (const StreamCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.channels << " channels at " << test.rate << " Hz");
        const Bytes file = encodeTone(test.channels, test.rate, test.seconds);
        ASSERT_FALSE(file.empty());
        OggStreamInfo info;
        ASSERT_EQ(inspect(file, &info), 0);
        EXPECT_EQ(info.format.channels, test.channels);
        EXPECT_EQ(info.format.sampleRate, uint32_t(test.rate));
        EXPECT_EQ(info.format.bitsPerSample, 16);
        // The reported length may differ from the encoded seconds by 1 ms.
        EXPECT_NEAR(double(info.lengthMs), test.seconds * 1000, 1);

        OggImage image{file.data(), file.size(), 0};
        OggVorbis_File decoder;
        ASSERT_EQ(openOggImage(&decoder, &image), 0);
        std::vector<char> pcm(4096);
        size_t bytes = 0;
        int section = 0;
        long read = 0;
        while ((read = ov_read(&decoder, pcm.data(), int(pcm.size()), 0, 2, 1, &section)) > 0) bytes += size_t(read);
        ov_clear(&decoder);
        // A last read of 0, not a negative code, shows that decoding stopped at the stream's end.
        EXPECT_EQ(read, 0);
        // Every encoded frame must come back: 44100 Hz for 0.25 s in stereo is 11025 × 2 × 2 =
        // 44100 bytes.
        EXPECT_EQ(bytes, size_t(test.rate * test.seconds) * size_t(test.channels) * 2);
    }
}

TEST(OggImage, BadImagesAreRefused) {
    const Bytes first = encodeTone(2, 22050, 0.5, 1);
    std::mt19937 random(15);
    Bytes noise(4096);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    struct RefusedCase {
        const char* name;
        Bytes file;
        int code;
    };
    // The first 100 bytes end inside the stream's headers. The chained case joins two streams with
    // serials 1 and 2.
    const RefusedCase cases[] = {
        {"zero-length image", {}, kOggNotRecognised},
        {"random bytes", noise, kOggNotRecognised},
        {"cut inside the headers", Bytes(first.begin(), first.begin() + 100), kOggNotRecognised},
        {"two logical streams one after the other", joined(first, encodeTone(1, 44100, 0.5, 2)), kOggChained},
    };
    for (const RefusedCase& test : cases) {
        OggStreamInfo info;
        EXPECT_EQ(inspect(test.file, &info), test.code) << test.name;
    }
    // The pipeline hands a zero-length file over without a block.
    OggStreamInfo info;
    // Unlike inspect, this passes no block at all: a null pointer with size 0.
    EXPECT_EQ(inspectOggImage(nullptr, 0, &info), kOggNotRecognised);
}

// A file cut anywhere is refused or opens as the shorter stream it still holds.
TEST(OggImage, EveryTruncationIsRefusedOrShorter) {
    const Bytes file = encodeTone(1, 8000, 0.5);
    OggStreamInfo whole;
    ASSERT_EQ(inspect(file, &whole), 0);
    // The codes a cut may give. Any other code fails the case.
    const std::set<int> refusals{kOggNotRecognised, kOggNotSeekable, kOggNoInfo};
    size_t opened = 0;
    // Lengths run from 0 to one byte short of the whole file.
    for (size_t length = 0; length < file.size(); ++length) {
        OggStreamInfo info;
        const int result = inspect(Bytes(file.begin(), file.begin() + long(length)), &info);
        if (result != 0) {
            EXPECT_TRUE(refusals.count(result)) << "cut at " << length << ": " << result;
            continue;
        }
        ++opened;
        EXPECT_EQ(info.format.channels, 1) << "cut at " << length;
        EXPECT_EQ(info.format.sampleRate, 8000u) << "cut at " << length;
        // A cut that opens keeps the stream's format and can only be shorter.
        EXPECT_LE(info.lengthMs, whole.lengthMs) << "cut at " << length;
    }
    // At least one cut must open, so the shorter-stream branch is exercised.
    EXPECT_GT(opened, 0u);
}

}  // namespace
}  // namespace qn
