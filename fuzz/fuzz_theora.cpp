// libFuzzer target: a layer movie as the Theora plug-in loads it. Each input is loaded through
// the read callbacks as the picture and as the sound track; the first frames are decoded (and
// one again after going back), and up to a second of sound. Movies whose coded frames exceed a
// megapixel are only loaded: decoding them is correct but would spend the run on allocation.
// Each corpus folder named on the command line is seeded with short movies written by the
// engine's Theora writer: each chroma layout, a picture at an odd place, one with sound.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "theora_movie.h"
#include "theora_writer.h"
#include "vorbis_track.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kLargestDecodedArea = 1 << 20;
constexpr int kFrames = 4;
constexpr int kSoundPieces = 20;  // of 1024 frames

const uint8_t* fuzzData = nullptr;
size_t fuzzSize = 0;

uint32_t readInput(const uint8_t* data, uint8_t* destination, uint32_t offset, uint32_t count) {
    if (offset >= fuzzSize) return 0;
    count = uint32_t(std::min<size_t>(count, fuzzSize - offset));
    std::memcpy(destination, data + offset, count);
    return count;
}
uint32_t inputSize() { return uint32_t(fuzzSize); }

// The caller's frame buffer, sized by the announcements; every row handed out lies inside it.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

int32_t resizeFrame(void* context, int32_t width, int32_t height) {
    auto* frame = static_cast<Frame*>(context);
    if (width <= 0 || height <= 0 || int64_t(width) * height > kLargestDecodedArea) return -1;
    frame->width = width;
    frame->height = height;
    frame->pixels.assign(size_t(width) * size_t(height) * 4, 0);
    return 0;
}

uint8_t* frameRow(void* context, int32_t row) {
    auto* frame = static_cast<Frame*>(context);
    if (row < 0 || row >= frame->height) __builtin_trap();  // a row the library was never given
    return frame->pixels.data() + size_t(row) * size_t(frame->width) * 4;
}

void drawSeedFrame(int frame, uint8_t* bgra, int stride, int width, int height) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) bgra[y * stride + x * 4 + c] = uint8_t((x * 9 + y * 5 + frame * 30) >> c);
}

std::vector<uint8_t> seedMovie(int width, int height, qn::MoviePixelFormat format, int pictureX,
                               std::vector<int16_t> pcm = {}) {
    qn::MovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = 6;
    spec.format = format;
    spec.pictureX = pictureX;
    spec.pictureY = pictureX;
    spec.soundChannels = 1;
    spec.soundRate = 8000;
    spec.comments = {"TITLE=seed"};
    return qn::encodeTheoraMovie(
        spec, [&](int frame, uint8_t* bgra, int stride) { drawSeedFrame(frame, bgra, stride, width, height); }, pcm);
}

void seedCorpusFolders(int argc, char** argv) {
    std::vector<int16_t> tone(4000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i % 40) * 800 - 16000);
    const std::vector<uint8_t> seeds[] = {
        seedMovie(32, 16, qn::MoviePixelFormat::yuv420, 0, tone),
        seedMovie(17, 9, qn::MoviePixelFormat::yuv422, 3),
        seedMovie(16, 16, qn::MoviePixelFormat::yuv444, 0),
    };
    const char* names[] = {"with_sound.ogv", "odd_422.ogv", "small_444.ogv"};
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    seedCorpusFolders(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    fuzzData = data;
    fuzzSize = size;

    qn::TheoraMovie movie;
    Frame frame;
    movie.setTopRowFirst(size % 2 == 0);
    if (movie.load(data, readInput, inputSize, frameRow, resizeFrame, &frame)) {
        qn::TheoraMovieInfo info;
        movie.info(&info);
        for (int32_t i = 0; movie.comment(i) != nullptr; ++i) (void)std::strlen(movie.comment(i));
        if (movie.largestFrameArea() <= kLargestDecodedArea) {
            for (int i = 0; i < kFrames; ++i) movie.decodeFrame(i);
            movie.decodeFrame(1);
            movie.decodeFrame(movie.totalFrames() - 1);
        }
    }

    qn::VorbisTrack track;
    if (track.load(data, readInput, inputSize)) {
        qn::TheoraSoundInfo info;
        track.info(&info);
        std::vector<int16_t> pcm(size_t(info.channels) * 1024);
        for (int piece = 0; piece < kSoundPieces && track.decode(pcm.data(), 1024) > 0; ++piece) {}
    }
    return 0;
}
