/*
 * Maintains a BGRA client picture. resize reallocates it black, copyFrom draws a picture onto it
 * with nearest-pixel stretching clipped to the client area, and uniteRects merges the returned
 * written areas. copyFrom computes the source column for each target column once per call and the
 * source row once per target row.
 */
#include "platform/client_picture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qn {

bool ClientPicture::resize(int newWidth, int newHeight) {
    newWidth = std::clamp(newWidth, 0, kMaxClientPictureSide);
    newHeight = std::clamp(newHeight, 0, kMaxClientPictureSide);
    // Same size with an intact buffer keeps the pixels. After a failed allocation, width and
    // height are 0, so this also holds for a 0 × 0 request.
    if (newWidth == width && newHeight == height && pixels.size() == size_t(width) * height * 4) return true;
    // On failure the vector is swapped with an empty one so its memory is actually released, and
    // the size drops to 0 × 0.
    try {
        pixels.assign(size_t(newWidth) * newHeight * 4, 0);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(pixels);
        width = height = 0;
        return false;
    }
    width = newWidth;
    height = newHeight;
    return true;
}

Rect ClientPicture::copyFrom(const PictureView& picture, const Rect& source, const Rect& target) {
    if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0) return Rect{};
    int left = std::max(target.x, 0);
    int top = std::max(target.y, 0);
    // The target is clipped to the client area; the source is clipped per column and per row
    // below.
    int right = std::min(target.x + target.width, width);
    int bottom = std::min(target.y + target.height, height);
    if (left >= right || top >= bottom) return Rect{};

    // Target column x takes source column source.x + (x - target.x) · source width / target
    // width, truncated; -1 marks a column outside the picture.
    sourceColumns.resize(size_t(right - left));
    for (int x = left; x < right; ++x) {
        // The 64-bit product cannot overflow. For example, with source width 100, target width 200
        // and target.x 0, x = 3 takes column source.x + 1.
        int column = source.x + static_cast<int>(int64_t{x - target.x} * source.width / target.width);
        sourceColumns[size_t(x - left)] = column >= 0 && column < picture.width ? column : -1;
    }
    // Unstretched, the columns inside the picture form one run that is copied whole.
    bool unstretched = source.width == target.width;
    auto firstInside = std::find_if(sourceColumns.begin(), sourceColumns.end(), [](int c) { return c >= 0; });
    int runStart = static_cast<int>(firstInside - sourceColumns.begin());
    // Unstretched columns rise by one each, so the inside columns are contiguous: runStart is
    // their first index and runLength their count.
    int runLength = static_cast<int>(std::count_if(firstInside, sourceColumns.end(), [](int c) { return c >= 0; }));

    for (int y = top; y < bottom; ++y) {
        // Rows outside the source picture are skipped, leaving those client rows unchanged.
        int row = source.y + static_cast<int>(int64_t{y - target.y} * source.height / target.height);
        if (row < 0 || row >= picture.height) continue;
        const uint8_t* from = picture.pixels + size_t(row) * picture.stride;
        uint8_t* to = pixels.data() + (size_t(y) * width + left) * 4;
        if (unstretched) {
            if (runLength > 0) {
                std::memcpy(to + size_t(runStart) * 4, from + size_t(sourceColumns[size_t(runStart)]) * 4,
                            size_t(runLength) * 4);
            }
            continue;
        }
        for (size_t i = 0; i < sourceColumns.size(); ++i) {
            if (sourceColumns[i] >= 0) std::memcpy(to + i * 4, from + size_t(sourceColumns[i]) * 4, 4);
        }
    }
    // The clipped target rectangle is returned even when some source rows or columns fell outside
    // and were skipped.
    return Rect{left, top, right - left, bottom - top};
}

Rect uniteRects(const Rect& a, const Rect& b) {
    // An empty side, width or height ≤ 0, contributes nothing, so merging into an empty rectangle
    // yields the other one.
    if (a.width <= 0 || a.height <= 0) return b;
    if (b.width <= 0 || b.height <= 0) return a;
    int left = std::min(a.x, b.x);
    int top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width);
    int bottom = std::max(a.y + a.height, b.y + b.height);
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace qn
