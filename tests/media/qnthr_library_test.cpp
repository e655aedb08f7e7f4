// The layer-movie plug-in libqnthr.so, opened by name from the build's folder and called through
// its entry points as the run time calls them, on movies written here by the Theora writer.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "movie_exports.h"
#include "theora_writer.h"

namespace qn {
namespace {

using Bytes = std::vector<uint8_t>;

// How far a decoded channel may lie from the drawn one (away from tile edges, below). Quality 63
// leaves each Y', Cb and Cr sample of a flat block within ±2 of the written one; one step of Y'
// moves every channel by 298/256 ≈ 1.16, one step of Cb moves blue by 516/256 ≈ 2.02 (the largest
// chroma weight). The two conversions round once each, ±1 in all. The worst channel, blue:
// 2 × 1.16 + 2 × 2.02 + 1 ≈ 7.4, so 8.
constexpr int kChannelTolerance = 8;

// --- the library ---------------------------------------------------------------------------------

struct Qnthr {
    void* handle = nullptr;
    TheoraCreateFn mCreate;
    TheoraFreeFn mFree;
    TheoraInitFn mInit;
    TheoraMovieLoadFn mLoad;
    TheoraExistsFn mExists;
    TheoraDecodeFrameFn decodeFrame;
    TheoraSetReversedFn setReversed;
    TheoraSetDecodeModeFn setDecodeMode;
    TheoraNowFrameFn nowFrame;
    TheoraTotalFramesFn totalFrames;
    TheoraTotalTimeFn mTotalTime;
    TheoraMovieInfoFn mInfo;
    TheoraCommentFn mComment;
    TheoraCreateFn wCreate;
    TheoraFreeFn wFree;
    TheoraInitFn wInit;
    TheoraSoundLoadFn wLoad;
    TheoraExistsFn wExists;
    TheoraDecodeSampleFn decodeSample;
    TheoraNowSampleFn nowSample;
    TheoraTotalSampleFn totalSamples;
    TheoraTotalTimeFn wTotalTime;
    TheoraSoundInfoFn wInfo;
    TheoraCommentFn wComment;
};

template <typename Fn>
void bind(void* handle, Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    EXPECT_NE(fn, nullptr) << name;
}

// The movie that the read and size callbacks serve: they carry no context of their own.
const Bytes* servedMovie = nullptr;

uint32_t readMovie(const uint8_t* data, uint8_t* destination, uint32_t offset, uint32_t count) {
    EXPECT_EQ(data, servedMovie->data());
    if (offset >= servedMovie->size()) return 0;
    count = std::min<uint32_t>(count, uint32_t(servedMovie->size() - offset));
    std::memcpy(destination, data + offset, count);
    return count;
}

uint32_t movieSize() { return uint32_t(servedMovie->size()); }

// The caller's frame buffer: sized by the resize callback, handed out row by row. A write through
// a row the buffer does not have fails the test.
struct FrameTarget {
    int width = 0;
    int height = 0;
    Bytes pixels;
    std::vector<std::pair<int, int>> announced;
    bool refuseResize = false;
    int rowsAsked = 0;

    void clear(uint8_t marker) { std::fill(pixels.begin(), pixels.end(), marker); }
};

int32_t resizeTarget(void* context, int32_t width, int32_t height) {
    auto* target = static_cast<FrameTarget*>(context);
    target->announced.emplace_back(width, height);
    if (target->refuseResize) return -1;
    target->width = width;
    target->height = height;
    target->pixels.assign(size_t(width) * size_t(height) * 4, 0);
    return 0;
}

uint8_t* targetRow(void* context, int32_t row) {
    auto* target = static_cast<FrameTarget*>(context);
    ++target->rowsAsked;
    EXPECT_TRUE(row >= 0 && row < target->height) << "row " << row;
    if (row < 0 || row >= target->height) return nullptr;
    return target->pixels.data() + size_t(row) * size_t(target->width) * 4;
}

// --- the pictures --------------------------------------------------------------------------------

// Tiles of one colour per frame, laid on the coded frame's grid of 16 × 16 macroblocks, so that
// every luma and chroma block the encoder transforms is flat: what the codec changes is then its
// quantisation alone, not ringing at edges. A picture at an offset inside the frame starts
// part-way into its first tiles.
constexpr int kTile = 16;

void drawTiles(int frame, uint8_t* bgra, int stride, const MovieSpec& spec) {
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            const uint32_t tileX = uint32_t((x + spec.pictureX) / kTile), tileY = uint32_t((y + spec.pictureY) / kTile);
            uint32_t h = tileX * 73856093u ^ tileY * 19349663u ^ uint32_t(frame) * 83492791u;
            h = (h ^ (h >> 13)) * 1274126177u;
            uint8_t* pixel = bgra + size_t(y) * size_t(stride) + size_t(x) * 4;
            // Inside 32..223, so that no channel clamps on the way back.
            for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(32 + ((h >> (c * 8)) & 0xFF) * 191 / 255);
            pixel[3] = 0;
        }
    }
}

Bytes drawnFrame(const MovieSpec& spec, int frame) {
    Bytes bgra(size_t(spec.width) * size_t(spec.height) * 4);
    drawTiles(frame, bgra.data(), spec.width * 4, spec);
    return bgra;
}

Bytes writeMovie(const MovieSpec& spec, std::span<const int16_t> pcm = {}) {
    const Bytes movie = encodeTheoraMovie(
        spec, [&](int frame, uint8_t* bgra, int stride) { drawTiles(frame, bgra, stride, spec); }, pcm);
    EXPECT_FALSE(movie.empty());
    return movie;
}

MovieSpec fineSpec(int width, int height, MoviePixelFormat format = MoviePixelFormat::yuv420, int frames = 20) {
    MovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    spec.format = format;
    spec.quality = 63;
    return spec;
}

// The largest channel difference between a decoded frame (top row first) and a drawn one, away
// from the tiles' edges: Theora's loop filter smooths the pixels next to a block edge, by as much
// as the step between two tiles, and chroma blocks reach one more pixel. Alpha must be 255
// everywhere.
constexpr int kTileEdge = 2;

int largestDifference(const FrameTarget& target, const Bytes& drawn, const MovieSpec& spec) {
    EXPECT_EQ(target.pixels.size(), drawn.size());
    if (target.pixels.size() != drawn.size()) return 256;
    const auto nearEdge = [](int at) { return at % kTile < kTileEdge || at % kTile >= kTile - kTileEdge; };
    int largest = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (i % 4 == 3) {
            if (target.pixels[i] != 255) return 256;
            continue;
        }
        const int x = int(i / 4) % spec.width, y = int(i / 4) / spec.width;
        if (nearEdge(x + spec.pictureX) || nearEdge(y + spec.pictureY)) continue;
        largest = std::max(largest, std::abs(int(target.pixels[i]) - int(drawn[i])));
    }
    return largest;
}

class QnthrLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = std::string(QN_PLUGIN_DIR) + "/" + kQnthrFile;
        lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        bind(lib.handle, lib.mCreate, kTheoraMovieCreateName);
        bind(lib.handle, lib.mFree, kTheoraMovieFreeName);
        bind(lib.handle, lib.mInit, kTheoraMovieInitName);
        bind(lib.handle, lib.mLoad, kTheoraMovieLoadName);
        bind(lib.handle, lib.mExists, kTheoraMovieExistsName);
        bind(lib.handle, lib.decodeFrame, kTheoraMovieDecodeFrameName);
        bind(lib.handle, lib.setReversed, kTheoraMovieSetReversedName);
        bind(lib.handle, lib.setDecodeMode, kTheoraMovieSetDecodeModeName);
        bind(lib.handle, lib.nowFrame, kTheoraMovieNowFrameName);
        bind(lib.handle, lib.totalFrames, kTheoraMovieTotalFrameName);
        bind(lib.handle, lib.mTotalTime, kTheoraMovieTotalTimeName);
        bind(lib.handle, lib.mInfo, kTheoraMovieInfoName);
        bind(lib.handle, lib.mComment, kTheoraMovieCommentName);
        bind(lib.handle, lib.wCreate, kTheoraSoundCreateName);
        bind(lib.handle, lib.wFree, kTheoraSoundFreeName);
        bind(lib.handle, lib.wInit, kTheoraSoundInitName);
        bind(lib.handle, lib.wLoad, kTheoraSoundLoadName);
        bind(lib.handle, lib.wExists, kTheoraSoundExistsName);
        bind(lib.handle, lib.decodeSample, kTheoraSoundDecodeSampleName);
        bind(lib.handle, lib.nowSample, kTheoraSoundNowSampleName);
        bind(lib.handle, lib.totalSamples, kTheoraSoundTotalSampleName);
        bind(lib.handle, lib.wTotalTime, kTheoraSoundTotalTimeName);
        bind(lib.handle, lib.wInfo, kTheoraSoundInfoName);
        bind(lib.handle, lib.wComment, kTheoraSoundCommentName);
        ASSERT_FALSE(HasFailure());
        movie = lib.mCreate();
        sound = lib.wCreate();
        ASSERT_NE(movie, nullptr);
        ASSERT_NE(sound, nullptr);
    }
    void TearDown() override {
        if (lib.handle == nullptr) return;
        lib.mFree(movie);
        lib.wFree(sound);
        dlclose(lib.handle);
        servedMovie = nullptr;
    }

    // Loads `bytes` top row first into `target`, as the run time does.
    int32_t load(const Bytes& bytes, FrameTarget& target) {
        served = bytes;
        servedMovie = &served;
        lib.setReversed(movie, 1);
        return lib.mLoad(movie, served.data(), readMovie, movieSize, nullptr, targetRow, resizeTarget, &target);
    }
    int32_t loadSound(const Bytes& bytes) {
        served = bytes;
        servedMovie = &served;
        return lib.wLoad(sound, served.data(), readMovie, movieSize);
    }

    Qnthr lib;
    void* movie = nullptr;
    void* sound = nullptr;
    Bytes served;
};

// --- pictures ------------------------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    MoviePixelFormat format;
    int width, height;
    int pictureX, pictureY;
};

// Frame 14 of 20 comes back as drawn, for each chroma layout, sizes that are not whole blocks, and
// a picture region at an odd place inside the coded frame.
TEST_F(QnthrLibrary, DecodedFrameMatchesTheDrawnOne) {
    const RoundTripCase cases[] = {
        {"4:2:0", MoviePixelFormat::yuv420, 48, 32, 0, 0},
        {"4:2:2", MoviePixelFormat::yuv422, 40, 24, 0, 0},
        {"4:4:4", MoviePixelFormat::yuv444, 37, 21, 0, 0},
        {"4:2:0 odd size", MoviePixelFormat::yuv420, 50, 30, 0, 0},
        {"4:2:0 picture at (3, 5)", MoviePixelFormat::yuv420, 45, 27, 3, 5},
        {"4:2:2 picture at (7, 2)", MoviePixelFormat::yuv422, 33, 19, 7, 2},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        MovieSpec spec = fineSpec(c.width, c.height, c.format);
        spec.pictureX = c.pictureX;
        spec.pictureY = c.pictureY;
        FrameTarget target;
        ASSERT_EQ(load(writeMovie(spec), target), 1);
        ASSERT_EQ(target.announced, (std::vector<std::pair<int, int>>{{c.width, c.height}}));
        EXPECT_EQ(lib.nowFrame(movie), -1);
        ASSERT_EQ(lib.decodeFrame(movie, 14), 1);
        EXPECT_EQ(lib.nowFrame(movie), 14);
        EXPECT_LE(largestDifference(target, drawnFrame(spec, 14), spec), kChannelTolerance);
        // The neighbours are far off, so the match is the right frame and not a near one.
        EXPECT_GT(largestDifference(target, drawnFrame(spec, 13), spec), 4 * kChannelTolerance);
        EXPECT_EQ(target.announced.size(), 1u);
        lib.mInit(movie);
        EXPECT_EQ(lib.mExists(movie), 0);
    }
}

TEST_F(QnthrLibrary, ReportsSizeRateLengthAndComments) {
    MovieSpec spec = fineSpec(40, 24);
    spec.frames = 45;
    spec.rateNumerator = 15;
    spec.comments = {"TITLE=snow", "ARTIST=quarne"};
    FrameTarget target;
    ASSERT_EQ(load(writeMovie(spec), target), 1);
    EXPECT_EQ(lib.mExists(movie), 1);
    TheoraMovieInfo info{};
    ASSERT_EQ(lib.mInfo(movie, &info), 1);
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 24);
    EXPECT_EQ(info.rateNumerator, 15);
    EXPECT_EQ(info.rateDenominator, 1);
    EXPECT_EQ(lib.totalFrames(movie), 45);
    EXPECT_EQ(lib.mTotalTime(movie), 3000);
    EXPECT_STREQ(lib.mComment(movie, 0), "TITLE=snow");
    EXPECT_STREQ(lib.mComment(movie, 1), "ARTIST=quarne");
    EXPECT_EQ(lib.mComment(movie, 2), nullptr);
    EXPECT_EQ(lib.mComment(movie, -1), nullptr);
}

// Forward with skipped frames, the same frame again, back again, past the end.
TEST_F(QnthrLibrary, FrameIndexSemantics) {
    const MovieSpec spec = fineSpec(32, 16);
    FrameTarget target;
    ASSERT_EQ(load(writeMovie(spec), target), 1);
    EXPECT_EQ(lib.totalFrames(movie), 20);
    struct Step {
        int index;
        int answer;
        int nowAfter;
    };
    const Step steps[] = {{0, 1, 0},   {0, 0, 0},   {7, 1, 7},   {7, 0, 7},     {3, 1, 3},
                          {19, 1, 19}, {20, 0, 19}, {-1, 0, 19}, {1000, 0, 19}, {0, 1, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        target.clear(0x5A);
        target.rowsAsked = 0;
        ASSERT_EQ(lib.decodeFrame(movie, step.index), step.answer);
        EXPECT_EQ(lib.nowFrame(movie), step.nowAfter);
        if (step.answer == 1) {
            EXPECT_LE(largestDifference(target, drawnFrame(spec, step.index), spec), kChannelTolerance);
        } else {
            EXPECT_EQ(target.rowsAsked, 0);
            EXPECT_TRUE(std::all_of(target.pixels.begin(), target.pixels.end(), [](uint8_t b) { return b == 0x5A; }));
        }
    }
}

TEST_F(QnthrLibrary, BottomRowFirstUnlessAskedOtherwise) {
    const MovieSpec spec = fineSpec(24, 18);
    FrameTarget target;
    ASSERT_EQ(load(writeMovie(spec), target), 1);
    ASSERT_EQ(lib.decodeFrame(movie, 2), 1);
    const Bytes topFirst = target.pixels;
    lib.setReversed(movie, 0);
    ASSERT_EQ(lib.decodeFrame(movie, 3), 1);
    ASSERT_EQ(lib.decodeFrame(movie, 2), 1);
    const size_t rowBytes = size_t(spec.width) * 4;
    for (int row = 0; row < spec.height; ++row) {
        EXPECT_TRUE(std::equal(topFirst.begin() + row * rowBytes, topFirst.begin() + (row + 1) * rowBytes,
                               target.pixels.begin() + (spec.height - 1 - row) * rowBytes))
            << "row " << row;
    }
}

// A buffer that cannot be made: nothing is written, and the size is announced again next time.
TEST_F(QnthrLibrary, RefusedResizeWritesNoFrame) {
    const MovieSpec spec = fineSpec(32, 16);
    FrameTarget target;
    target.refuseResize = true;
    ASSERT_EQ(load(writeMovie(spec), target), 1);
    EXPECT_EQ(lib.decodeFrame(movie, 0), 0);
    EXPECT_EQ(lib.decodeFrame(movie, 1), 0);
    EXPECT_EQ(target.rowsAsked, 0);
    EXPECT_EQ(lib.nowFrame(movie), -1);
    EXPECT_EQ(target.announced.size(), 3u);
    target.refuseResize = false;
    ASSERT_EQ(lib.decodeFrame(movie, 1), 1);
    EXPECT_EQ(target.announced.back(), std::make_pair(32, 16));
    EXPECT_LE(largestDifference(target, drawnFrame(spec, 1), spec), kChannelTolerance);
}

// A chained file whose second movie has another size: the new size is announced before its
// first frame, and frames count on across the chain.
TEST_F(QnthrLibrary, SizeChangeMidStreamIsAnnounced) {
    const MovieSpec first = fineSpec(32, 16, MoviePixelFormat::yuv420, 5);
    const MovieSpec second = fineSpec(48, 24, MoviePixelFormat::yuv444, 6);
    Bytes chained = writeMovie(first);
    const Bytes tail = writeMovie(second);
    chained.insert(chained.end(), tail.begin(), tail.end());
    FrameTarget target;
    ASSERT_EQ(load(chained, target), 1);
    EXPECT_EQ(lib.totalFrames(movie), 11);
    ASSERT_EQ(lib.decodeFrame(movie, 4), 1);
    EXPECT_LE(largestDifference(target, drawnFrame(first, 4), first), kChannelTolerance);
    ASSERT_EQ(lib.decodeFrame(movie, 7), 1);
    EXPECT_LE(largestDifference(target, drawnFrame(second, 2), second), kChannelTolerance);
    ASSERT_EQ(lib.decodeFrame(movie, 1), 1);
    EXPECT_LE(largestDifference(target, drawnFrame(first, 1), first), kChannelTolerance);
    EXPECT_EQ(target.announced, (std::vector<std::pair<int, int>>{{32, 16}, {48, 24}, {32, 16}}));
}

// --- sound ---------------------------------------------------------------------------------------

std::vector<int16_t> tone(int frames, int channels, int rate) {
    std::vector<int16_t> pcm(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * size_t(channels) + size_t(c)] =
                int16_t(12000 * std::sin(2 * M_PI * (440 + 220 * c) * i / rate));
    return pcm;
}

TEST_F(QnthrLibrary, SoundTrackDecodesToItsLength) {
    MovieSpec spec = fineSpec(32, 16, MoviePixelFormat::yuv420, 30);
    spec.soundChannels = 2;
    spec.soundRate = 22050;
    const int soundFrames = 22050;  // one second under a one-second film
    const std::vector<int16_t> pcm = tone(soundFrames, 2, spec.soundRate);
    const Bytes bytes = writeMovie(spec, pcm);

    ASSERT_EQ(loadSound(bytes), 1);
    EXPECT_EQ(lib.wExists(sound), 1);
    TheoraSoundInfo info{};
    ASSERT_EQ(lib.wInfo(sound, &info), 1);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, 22050);
    EXPECT_EQ(lib.totalSamples(sound), soundFrames);
    EXPECT_EQ(lib.wTotalTime(sound), 1000);
    EXPECT_EQ(lib.wComment(sound, 0), nullptr);  // the encoder's vendor string is not a comment

    std::vector<int16_t> decoded;
    std::vector<int16_t> piece(1000 * 2);
    for (int32_t got; (got = lib.decodeSample(sound, piece.data(), 1000)) > 0;) {
        decoded.insert(decoded.end(), piece.begin(), piece.begin() + got * 2);
        EXPECT_EQ(lib.nowSample(sound), int32_t(decoded.size() / 2));
    }
    ASSERT_EQ(decoded.size(), pcm.size());
    EXPECT_EQ(lib.decodeSample(sound, piece.data(), 1000), 0);
    // Lossy, but the same tone: the error's energy is small against the signal's.
    double signal = 0, error = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        signal += double(pcm[i]) * pcm[i];
        error += double(pcm[i] - decoded[i]) * (pcm[i] - decoded[i]);
    }
    EXPECT_LT(error, signal / 100);

    // The picture of the same file is unaffected by the sound pages between its own.
    FrameTarget target;
    ASSERT_EQ(load(bytes, target), 1);
    EXPECT_EQ(lib.totalFrames(movie), 30);
    ASSERT_EQ(lib.decodeFrame(movie, 29), 1);
    EXPECT_LE(largestDifference(target, drawnFrame(spec, 29), spec), kChannelTolerance);
}

TEST_F(QnthrLibrary, MovieWithoutSoundAnswersZero) {
    ASSERT_EQ(loadSound(writeMovie(fineSpec(16, 16, MoviePixelFormat::yuv420, 3))), 0);
    int16_t out[64] = {};
    TheoraSoundInfo info{};
    EXPECT_EQ(lib.wExists(sound), 0);
    EXPECT_EQ(lib.decodeSample(sound, out, 32), 0);
    EXPECT_EQ(lib.nowSample(sound), 0);
    EXPECT_EQ(lib.totalSamples(sound), 0);
    EXPECT_EQ(lib.wTotalTime(sound), 0);
    EXPECT_EQ(lib.wInfo(sound, &info), 0);
    EXPECT_EQ(lib.wComment(sound, 0), nullptr);
}

TEST_F(QnthrLibrary, NullHandleIsAccepted) {
    TheoraMovieInfo movieInfo{};
    TheoraSoundInfo soundInfo{};
    int16_t out[4];
    lib.mFree(nullptr);
    lib.mInit(nullptr);
    lib.setReversed(nullptr, 1);
    lib.setDecodeMode(nullptr, 1);
    EXPECT_EQ(lib.mLoad(nullptr, nullptr, readMovie, movieSize, nullptr, targetRow, resizeTarget, nullptr), 0);
    EXPECT_EQ(lib.mExists(nullptr), 0);
    EXPECT_EQ(lib.decodeFrame(nullptr, 0), 0);
    EXPECT_EQ(lib.nowFrame(nullptr), -1);
    EXPECT_EQ(lib.totalFrames(nullptr), 0);
    EXPECT_EQ(lib.mTotalTime(nullptr), 0);
    EXPECT_EQ(lib.mInfo(nullptr, &movieInfo), 0);
    EXPECT_EQ(lib.mComment(nullptr, 0), nullptr);
    lib.wFree(nullptr);
    lib.wInit(nullptr);
    EXPECT_EQ(lib.wLoad(nullptr, nullptr, readMovie, movieSize), 0);
    EXPECT_EQ(lib.wExists(nullptr), 0);
    EXPECT_EQ(lib.decodeSample(nullptr, out, 2), 0);
    EXPECT_EQ(lib.nowSample(nullptr), 0);
    EXPECT_EQ(lib.totalSamples(nullptr), 0);
    EXPECT_EQ(lib.wTotalTime(nullptr), 0);
    EXPECT_EQ(lib.wInfo(nullptr, &soundInfo), 0);
    EXPECT_EQ(lib.wComment(nullptr, 0), nullptr);
}

// --- bad input -----------------------------------------------------------------------------------

// Makes every page's checksum good again after its body was changed, so that the damage reaches
// the decoder instead of being dropped with the page.
Bytes resealed(Bytes movie) {
    for (size_t at = 0; at + 27 <= movie.size() && std::memcmp(&movie[at], "OggS", 4) == 0;) {
        const size_t headerLength = 27 + size_t(movie[at + 26]);
        if (at + headerLength > movie.size()) break;
        size_t bodyLength = 0;
        for (size_t i = at + 27; i < at + headerLength; ++i) bodyLength += movie[i];
        if (at + headerLength + bodyLength > movie.size()) break;
        ogg_page page{&movie[at], long(headerLength), &movie[at + headerLength], long(bodyLength)};
        ogg_page_checksum_set(&page);
        at += headerLength + bodyLength;
    }
    return movie;
}

// The identification header (the first page's packet) with its frame size in macroblocks and
// picture size replaced.
Bytes withFrameSize(Bytes movie, uint32_t width, uint32_t height) {
    uint8_t* packet = movie.data() + 27 + size_t(movie[26]);
    const auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) packet[at + size_t(i)] = uint8_t(value >> (8 * (bytes - 1 - i)));
    };
    put(10, width / 16, 2);
    put(12, height / 16, 2);
    put(14, width, 3);
    put(17, height, 3);
    put(20, 0, 1);
    put(21, 0, 1);
    return resealed(std::move(movie));
}

// Where the third header packet (the setup tables) begins: the second page's body holds the
// comment and setup packets; the setup one starts with 0x82 "theora".
size_t setupHeaderOffset(const Bytes& movie) {
    const uint8_t magic[] = {0x82, 't', 'h', 'e', 'o', 'r', 'a'};
    return size_t(std::search(movie.begin(), movie.end(), std::begin(magic), std::end(magic)) - movie.begin());
}

// The first page that ends a frame: header pages carry granule position 0.
size_t firstDataPage(const Bytes& movie) {
    size_t at = 0;
    while (at + 27 <= movie.size()) {
        const size_t headerLength = 27 + size_t(movie[at + 26]);
        if (at + headerLength > movie.size()) break;
        int64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule << 8 | movie[at + 6 + size_t(i)];
        if (granule > 0) break;
        size_t bodyLength = 0;
        for (size_t i = at + 27; i < at + headerLength; ++i) bodyLength += movie[i];
        at += headerLength + bodyLength;
    }
    return at;
}

// The end of the first page after `from` whose last packet goes on in the next page.
size_t endOfPageInsidePacket(const Bytes& movie, size_t from) {
    size_t at = 0;
    while (at + 27 <= movie.size()) {
        const size_t segments = movie[at + 26], headerLength = 27 + segments;
        if (at + headerLength > movie.size()) break;
        size_t bodyLength = 0;
        for (size_t i = at + 27; i < at + headerLength; ++i) bodyLength += movie[i];
        const size_t end = at + headerLength + bodyLength;
        if (at >= from && segments > 0 && movie[at + headerLength - 1] == 255) return end;
        at = end;
    }
    return movie.size();
}

enum class Expect { loadFails, lastFrameFails, survives };

struct BadInput {
    std::string name;
    Bytes bytes;
    Expect expect;
};

TEST_F(QnthrLibrary, BadInputNeverCrashes) {
    const Bytes good = writeMovie(fineSpec(48, 32, MoviePixelFormat::yuv420, 20));
    const auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + std::min(length, good.size())); };
    const auto damaged = [&](size_t at, size_t length) {
        Bytes bytes = good;
        for (size_t i = at; i < std::min(at + length, bytes.size()); ++i) bytes[i] ^= uint8_t(0x5C + i);
        return resealed(std::move(bytes));
    };
    Bytes garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + (i >> 5));
    const size_t setup = setupHeaderOffset(good);
    const size_t frames = firstDataPage(good);
    ASSERT_LT(frames, good.size());
    ASSERT_LT(setup, good.size());
    // Frames of noise, each larger than a page: a cut between pages ends the stream mid-packet.
    const MovieSpec noisySpec = fineSpec(128, 128, MoviePixelFormat::yuv444, 20);
    const Bytes noisy = encodeTheoraMovie(noisySpec, [](int frame, uint8_t* bgra, int stride) {
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128 * 4; ++x) bgra[y * stride + x] = uint8_t((x * 7919 + y * 104729 + frame * 31) >> 3);
    });
    const size_t midPacket = endOfPageInsidePacket(noisy, noisy.size() / 2);
    ASSERT_LT(midPacket, noisy.size());

    const std::vector<BadInput> inputs = {
        {"empty", {}, Expect::loadFails},
        {"garbage", garbage, Expect::loadFails},
        {"only the capture pattern", {'O', 'g', 'g', 'S'}, Expect::loadFails},
        {"cut in the first page", cut(30), Expect::loadFails},
        {"cut in the setup header", cut(setup + 40), Expect::loadFails},
        {"cut half way through the frames", cut((frames + good.size()) / 2), Expect::lastFrameFails},
        {"cut one byte short", cut(good.size() - 1), Expect::lastFrameFails},
        {"ending inside a packet", Bytes(noisy.begin(), noisy.begin() + midPacket), Expect::lastFrameFails},
        {"setup tables damaged", damaged(setup + 30, 200), Expect::survives},
        {"identification header damaged", damaged(28, 7), Expect::loadFails},
        {"frame data damaged", damaged(frames + 40, 300), Expect::survives},
        {"frames of 16400 × 16400", withFrameSize(good, 16400, 16400), Expect::loadFails},
        {"frames of 65520 × 16", withFrameSize(good, 65520, 16), Expect::loadFails},
    };
    for (const BadInput& input : inputs) {
        SCOPED_TRACE(input.name);
        FrameTarget target;
        const int32_t loaded = load(input.bytes, target);
        if (input.expect == Expect::loadFails) {
            EXPECT_EQ(loaded, 0);
            EXPECT_EQ(lib.mExists(movie), 0);
            EXPECT_EQ(lib.decodeFrame(movie, 0), 0);
            continue;
        }
        if (input.expect == Expect::lastFrameFails) {
            ASSERT_EQ(loaded, 1);
            EXPECT_LT(lib.totalFrames(movie), 20);
            EXPECT_EQ(lib.decodeFrame(movie, 19), 0);
        }
        for (int frame = 0; frame < 24; ++frame) lib.decodeFrame(movie, frame);
        lib.decodeFrame(movie, 2);
    }
}

}  // namespace
}  // namespace qn
