// Pictures as plain 0xAARRGGBB arrays for the transform tests: random ones, layers made from
// them in the layer tree, and a layer's CG read back.
#pragma once

#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "layer_tree_fixture.h"

namespace qn {

// A picture as 0xAARRGGBB values, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int64_t x, int64_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t& at(int64_t x, int64_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    int byte(int64_t x, int64_t y, int c) const { return static_cast<int>((at(x, y) >> (8 * c)) & 255); }
    bool operator==(const Picture&) const = default;
};

// Pictures print as their size and their first pixels, so that a failure says what it saw.
inline void PrintTo(const Picture& picture, std::ostream* out) {
    *out << picture.width << "x" << picture.height;
    for (size_t i = 0; i < picture.pixels.size() && i < 6; ++i)
        *out << " " << std::hex << picture.pixels[i] << std::dec;
}

// Byte c (0 blue, 1 green, 2 red, 3 alpha) of a pixel, and the pixel with that byte replaced.
inline int byteOf(uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 255); }
inline uint32_t withByte(uint32_t pixel, int c, int value) {
    return (pixel & ~(0xFFu << (8 * c))) | (static_cast<uint32_t>(value & 255) << (8 * c));
}

inline Picture randomPicture(int width, int height, uint32_t seed) {
    Picture picture{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    std::mt19937 random(seed);
    for (uint32_t& pixel : picture.pixels) pixel = random();
    return picture;
}

class LayerPictureTest : public LayerTreeTest<64, 64> {
protected:
    // A plain layer under the root showing `picture`.
    TaskNode* layer(const char* path, const Picture& picture, uint8_t hasAlpha = 0) {
        TaskNode* node = createNode(interp.layerRoot, path, false, 1);
        NodeState* record = node ? newLayerState(node) : nullptr;
        if (!record || allocateCg(&record->baseBuffer, picture.width, picture.height) != 0) return nullptr;
        std::memcpy(record->baseBuffer.pixels, picture.pixels.data(), picture.pixels.size() * 4);
        // The spare row behind the picture holds garbage, as a reused buffer may.
        std::memset(record->baseBuffer.pixels + picture.pixels.size() * 4, 0xA5, size_t(picture.width) * 4 + 4);
        record->pixels = record->baseBuffer.pixels;
        record->width = record->loadedWidth = picture.width;
        record->height = record->loadedHeight = picture.height;
        record->hasAlpha = hasAlpha;
        return node;
    }

    // The layer's CG, which must be the size the layer says.
    static Picture pictureOf(const TaskNode* node) {
        const NodeState& record = *layerState(node);
        EXPECT_EQ(record.width, record.baseBuffer.width);
        EXPECT_EQ(record.height, record.baseBuffer.height);
        EXPECT_EQ(record.loadedWidth, record.width);
        EXPECT_EQ(record.loadedHeight, record.height);
        Picture picture{record.width, record.height,
                        std::vector<uint32_t>(size_t(record.width) * size_t(record.height))};
        std::memcpy(picture.pixels.data(), record.baseBuffer.pixels, picture.pixels.size() * 4);
        return picture;
    }
};

}  // namespace qn
