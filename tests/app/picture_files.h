// Pictures the process tests paint and read: 0xAARRGGBB values (in memory the engine's blue,
// green, red, alpha bytes), written as bitmaps for games to load and read back from the PNGs
// the run time writes.
#pragma once

#include <spng.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A bottom-up bitmap of 24 bits (alpha dropped) or 32 bits (alpha kept) per pixel.
inline void writeBmp(const std::filesystem::path& path, const Picture& picture, int bits) {
    const int bytesPerPixel = bits / 8;
    const int rowBytes = (picture.width * bytesPerPixel + 3) & ~3;
    const uint32_t dataSize = uint32_t(rowBytes * picture.height);
    std::string file = "BM";
    auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) file += char(value >> (8 * i));
    };
    auto put16 = [&](uint16_t value) { file += char(value & 0xFF), file += char(value >> 8); };
    put32(54 + dataSize), put32(0), put32(54);
    put32(40), put32(uint32_t(picture.width)), put32(uint32_t(picture.height)), put16(1), put16(uint16_t(bits));
    put32(0), put32(dataSize), put32(2835), put32(2835), put32(0), put32(0);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            for (int i = 0; i < bytesPerPixel; ++i) file += char(picture.at(x, y) >> (8 * i));
        }
        file.append(size_t(rowBytes - picture.width * bytesPerPixel), '\0');
    }
    std::ofstream(path, std::ios::binary) << file;
}

// An empty picture when the file cannot be read as PNG.
inline Picture readPng(const std::filesystem::path& path) {
    Picture picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return picture;
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_file(context, file);
    spng_ihdr header{};
    size_t size = 0;
    std::vector<uint8_t> rgba;
    if (spng_get_ihdr(context, &header) == 0 && spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0) {
        rgba.resize(size);
        if (spng_decode_image(context, rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0) {
            picture = Picture(int(header.width), int(header.height));
            for (size_t i = 0; i < picture.pixels.size(); ++i) {
                const uint8_t* p = rgba.data() + 4 * i;
                picture.pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        }
    }
    spng_ctx_free(context);
    std::fclose(file);
    return picture;
}

// The golden picture `name` kept with these tests (tests/app/golden/NAME.png).
inline std::filesystem::path goldenPath(const std::string& name) {
    return std::filesystem::path(QN_TEST_SOURCE_DIR) / "golden" / (name + ".png");
}

// How the picture differs from the golden one: empty when they are equal pixel for pixel.
inline std::string pictureDifferences(const Picture& actual, const Picture& golden) {
    if (golden.pixels.empty()) return "no golden picture (QN_UPDATE_GOLDEN=1 writes it)";
    if (actual.width != golden.width || actual.height != golden.height)
        return std::to_string(actual.width) + " x " + std::to_string(actual.height) + " pixels, the golden one " +
               std::to_string(golden.width) + " x " + std::to_string(golden.height);
    int differing = 0;
    int first = -1;
    for (int i = 0; i < actual.width * actual.height; ++i) {
        if (actual.pixels[size_t(i)] == golden.pixels[size_t(i)]) continue;
        if (first < 0) first = i;
        ++differing;
    }
    if (differing == 0) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%d of %d pixels differ; the first at (%d, %d): ARGB %08X, golden %08X", differing,
                  actual.width * actual.height, first % actual.width, first / actual.width,
                  actual.pixels[size_t(first)], golden.pixels[size_t(first)]);
    return text;
}
