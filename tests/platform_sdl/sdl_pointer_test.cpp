// The pointer shapes and the window outline as the SDL backend hands them to SDL.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_pointer.h"

namespace qn {
namespace {

// SDL_SystemCursor's values, as SDL numbers them.
enum SdlCursor {
    // Enumerators count up from 0 in SDL_SystemCursor's order, so kArrow is 0 and kHand is 11;
    // inserting or reordering one here shifts every expected value in the test below.
    kArrow,
    kIBeam,
    kWait,
    kCrosshair,
    kWaitArrow,
    kSizeNwse,
    kSizeNesw,
    kSizeWe,
    kSizeNs,
    kSizeAll,
    kNo,
    kHand,
};

TEST(SdlPointerTest, EveryShapeHasTheNearestSystemCursor) {
    // UpArrow and Help are expected to fall back to kArrow, and AppStarting to kWaitArrow, as the
    // nearest cursor SDL offers.
    const std::pair<PointerShape, int> cases[] = {
        {PointerShape::Arrow, kArrow},           {PointerShape::IBeam, kIBeam},   {PointerShape::Wait, kWait},
        {PointerShape::Cross, kCrosshair},       {PointerShape::UpArrow, kArrow}, {PointerShape::SizeNwse, kSizeNwse},
        {PointerShape::SizeNesw, kSizeNesw},     {PointerShape::SizeWe, kSizeWe}, {PointerShape::SizeNs, kSizeNs},
        {PointerShape::SizeAll, kSizeAll},       {PointerShape::No, kNo},         {PointerShape::Hand, kHand},
        {PointerShape::AppStarting, kWaitArrow}, {PointerShape::Help, kArrow},
    };
    for (const auto& [shape, cursor] : cases) EXPECT_EQ(sdlSystemCursor(shape), cursor) << int(shape);
}

TEST(SdlPointerTest, TheOutlineMaskIsOpaqueInsideTheRectanglesOnly) {
    struct Case {
        const char* what;
        std::vector<Rect> shape;
        std::vector<uint8_t> mask;  // 4 × 2
    };
    // Masks are row-major with one byte per pixel, and rectangles are clipped to the 4 × 2 window:
    // in the last case {-2, -1, 3, 2} keeps only pixel (0, 0), index 0, and {3, 1, 5, 4} only (3,
    // 1), index 7.
    const Case cases[] = {
        {"no rectangles: the whole window", {}, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"runs of rows", {{1, 0, 2, 1}, {0, 1, 1, 1}, {3, 1, 1, 1}}, {0, 255, 255, 0, 255, 0, 0, 255}},
        {"cut at the edges", {{-2, -1, 3, 2}, {3, 1, 5, 4}}, {255, 0, 0, 0, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(shapeMask(c.shape, 4, 2), c.mask) << c.what;
}

}  // namespace
}  // namespace qn
