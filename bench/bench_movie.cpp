// Layer-movie decoding through the engine's plug-in against libtheora alone: a 300-frame
// 1280 × 720 4:2:0 Theora movie of a textured scene that the camera pans across, at an ordinary
// quality, written here by the engine's Theora writer. libtheora's path is th_decode_packetin + th_decode_ycbcr_out for every
// frame on packets taken out of the file beforehand; the engine's path is libqnthr.so from beside
// this program: load through the read callbacks, then frames 0 .. 299 converted to BGRA into a
// layer-sized buffer through the row callback. Times are the best of several runs. Prints last:
//   theora_720p ratio_vs_libtheora=R
#include <dlfcn.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "best_time.h"
#include "movie_exports.h"
#include "platform/platform.h"
#include "theora_writer.h"
#include "value_noise.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 300;
constexpr int kQuality = 38;  // what common Theora encoders use unless told otherwise
constexpr int kRuns = 5;

// The painted unevenness and grain of a background, twice the picture's width so that the camera
// can pan across it.
std::vector<float> paintTexture() {
    std::vector<float> texture(size_t(kWidth) * 2 * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 2; ++x)
            texture[size_t(y) * kWidth * 2 + size_t(x)] =
                float(40 * (smoothNoise(x, y, 48) - 0.5) + 24 * (smoothNoise(x, y, 4) - 0.5));
    return texture;
}

// A sky and hills that the camera pans across, a ball that bounces over them, and a light that
// changes with time: the encoder has to code motion and texture, not a still.
void drawFrame(const std::vector<float>& texture, int frame, uint8_t* bgra, int stride) {
    const int pan = frame * 3;
    const double ballX = 200 + 880 * std::abs(std::sin(frame * 0.021)),
                 ballY = 160 + 400 * std::abs(std::sin(frame * 0.05));
    const double light = 0.85 + 0.15 * std::sin(frame * 0.03);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = bgra + size_t(y) * size_t(stride);
        const float* grain = &texture[size_t(y) * kWidth * 2 + size_t(pan)];
        for (int x = 0; x < kWidth; ++x) {
            const int sceneX = x + pan;
            double r = 70 + 100.0 * y / kHeight, g = 120 + 60.0 * x / kWidth, b = 220 - 50.0 * y / kHeight;
            const double hill = 430 + 50 * std::sin(sceneX * 0.009) + 20 * std::sin(sceneX * 0.031);
            if (y > hill) r = 50 + (y - hill) * 0.2, g = 100 + (y - hill) * 0.2, b = 60;
            r += grain[x], g += grain[x], b += grain[x] * 0.8;
            if (std::hypot(x - ballX, y - ballY) < 70) r = 230, g = 80 + (x & 31), b = 60;
            uint8_t* pixel = row + size_t(x) * 4;
            pixel[0] = uint8_t(std::clamp(b * light, 0.0, 255.0));
            pixel[1] = uint8_t(std::clamp(g * light, 0.0, 255.0));
            pixel[2] = uint8_t(std::clamp(r * light, 0.0, 255.0));
            pixel[3] = 255;
        }
    }
}

// The Theora stream's packets, copied out of the file.
struct TheoraPackets {
    std::vector<std::vector<uint8_t>> headers;
    std::vector<std::vector<uint8_t>> frames;
};

ogg_packet asPacket(std::vector<uint8_t>& bytes, int64_t number) {
    ogg_packet packet{};
    packet.packet = bytes.data();
    packet.bytes = long(bytes.size());
    packet.b_o_s = number == 0;
    packet.packetno = number;
    packet.granulepos = -1;
    return packet;
}

TheoraPackets theoraPackets(const std::vector<uint8_t>& movie) {
    TheoraPackets packets;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, long(movie.size()));
    ogg_stream_state stream;
    bool open = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        // The writer puts the picture's first page first.
        if (!open) ogg_stream_init(&stream, ogg_page_serialno(&page)), open = true;
        if (ogg_page_serialno(&page) != stream.serialno || ogg_stream_pagein(&stream, &page) != 0) continue;
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            auto& list = packets.headers.size() < 3 ? packets.headers : packets.frames;
            list.emplace_back(packet.packet, packet.packet + packet.bytes);
        }
    }
    if (open) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return packets;
}

bool decodeWithLibtheora(TheoraPackets& packets) {
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    bool good = true;
    for (size_t i = 0; i < packets.headers.size() && good; ++i) {
        ogg_packet packet = asPacket(packets.headers[i], int64_t(i));
        good = th_decode_headerin(&info, &comment, &setup, &packet) > 0;
    }
    th_dec_ctx* decoder = good ? th_decode_alloc(&info, setup) : nullptr;
    good = decoder != nullptr;
    for (size_t i = 0; i < packets.frames.size() && good; ++i) {
        ogg_packet packet = asPacket(packets.frames[i], int64_t(i + 3));
        th_ycbcr_buffer frame;
        good = th_decode_packetin(decoder, &packet, nullptr) >= 0 && th_decode_ycbcr_out(decoder, frame) == 0;
    }
    if (decoder != nullptr) th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    return good;
}

// --- the plug-in's callbacks ---

const std::vector<uint8_t>* servedMovie = nullptr;
std::vector<uint8_t> layer(size_t(kWidth) * kHeight * 4);

uint32_t readMovie(const uint8_t* data, uint8_t* destination, uint32_t offset, uint32_t count) {
    if (offset >= servedMovie->size()) return 0;
    count = std::min<uint32_t>(count, uint32_t(servedMovie->size() - offset));
    std::memcpy(destination, data + offset, count);
    return count;
}
uint32_t movieSize() { return uint32_t(servedMovie->size()); }
uint8_t* layerRow(void*, int32_t row) { return layer.data() + size_t(row) * kWidth * 4; }
int32_t acceptSize(void*, int32_t width, int32_t height) { return width == kWidth && height == kHeight ? 0 : -1; }

struct Plugin {
    qn::TheoraCreateFn create;
    qn::TheoraFreeFn free;
    qn::TheoraSetReversedFn setReversed;
    qn::TheoraMovieLoadFn load;
    qn::TheoraDecodeFrameFn decodeFrame;
};

bool decodeWithPlugin(const Plugin& plugin) {
    void* movie = plugin.create();
    plugin.setReversed(movie, 1);
    bool good =
        plugin.load(movie, servedMovie->data(), readMovie, movieSize, layer.data(), layerRow, acceptSize, nullptr) == 1;
    for (int frame = 0; frame < kFrames && good; ++frame) good = plugin.decodeFrame(movie, frame) == 1;
    plugin.free(movie);
    return good;
}

}  // namespace

int main() {
    const std::string path = qn::executablePath();
    const std::string library = path.substr(0, path.rfind('/') + 1) + qn::kQnthrFile;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s is not built beside this program\n", qn::kQnthrFile);
        return 1;
    }
    Plugin plugin{reinterpret_cast<qn::TheoraCreateFn>(dlsym(handle, qn::kTheoraMovieCreateName)),
                  reinterpret_cast<qn::TheoraFreeFn>(dlsym(handle, qn::kTheoraMovieFreeName)),
                  reinterpret_cast<qn::TheoraSetReversedFn>(dlsym(handle, qn::kTheoraMovieSetReversedName)),
                  reinterpret_cast<qn::TheoraMovieLoadFn>(dlsym(handle, qn::kTheoraMovieLoadName)),
                  reinterpret_cast<qn::TheoraDecodeFrameFn>(dlsym(handle, qn::kTheoraMovieDecodeFrameName))};

    qn::MovieSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = kFrames;
    spec.quality = kQuality;
    const std::vector<float> texture = paintTexture();
    const std::vector<uint8_t> movie = qn::encodeTheoraMovie(
        spec, [&](int frame, uint8_t* bgra, int stride) { drawFrame(texture, frame, bgra, stride); });
    servedMovie = &movie;
    TheoraPackets packets = theoraPackets(movie);
    if (movie.empty() || packets.frames.size() != size_t(kFrames) || !decodeWithLibtheora(packets) ||
        !decodeWithPlugin(plugin)) {
        std::fprintf(stderr, "the movie did not decode\n");
        return 1;
    }

    const double pluginSeconds = bestSeconds(kRuns, [&] { decodeWithPlugin(plugin); });
    const double libtheoraSeconds = bestSeconds(kRuns, [&] { decodeWithLibtheora(packets); });
    dlclose(handle);
    std::printf("theora_720p frames=%d file_bytes=%zu ours_ms=%.1f libtheora_ms=%.1f\n", kFrames, movie.size(),
                pluginSeconds * 1e3, libtheoraSeconds * 1e3);
    std::printf("theora_720p ratio_vs_libtheora=%.2f\n", pluginSeconds / libtheoraSeconds);
    return 0;
}
