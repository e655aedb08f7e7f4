/*
 * Computes where and how big window 0's game picture appears, and stores the results in the shared
 * `display` state. fitDisplaySize picks a picture size for the scaling mode and passes it to
 * reallocatePresentBuffer, which keeps a separate buffer only while that size differs from the
 * game size. keepGameAspect and fitClientToAspect derive client sizes that keep the game's aspect,
 * and limitWindowSizes turns these into drag limits. trackMonitor stores the bounds of window 0's
 * monitor, which the size clamp, centring and limits then read.
 */
#include "display/screen_geometry.h"

#include <cmath>
#include <cstdlib>

#include "display/window_record.h"

namespace qn {

namespace {

// Turns a zero game dimension into 1 so the divisions below never divide by zero.
int32_t nonZero(int32_t value) { return value == 0 ? 1 : value; }

// A zero height gives aspect 1.0 instead of a division by zero.
double gameAspect(int32_t gw, int32_t gh) { return gh == 0 ? 1.0 : double(gw) / double(gh); }

// Rounds half up for non-negative values: 2.5 becomes 3, 2.4 becomes 2.
int32_t rounded(double value) { return static_cast<int32_t>(value + 0.5); }

}  // namespace

int fitDisplaySize(int32_t gw, int32_t gh, int32_t tw, int32_t th) {
    const int64_t w = nonZero(gw);
    const int64_t h = nonZero(gh);
    // True when the area is at least as wide, relative to its height, as the game. Example: a
    // 640×480 game at full width 1920 would need 480×1920/640 = 1440 rows, and 1080 ≤ 1440, so the
    // area is wider.
    const bool wider = th <= double(h) * tw / double(w);
    // The 64-bit products keep w × th from overflowing before the division, which truncates. In
    // the example, fitting the height gives 640×1080/480 = 1440, so 1440×1080.
    auto fitHeight = [&] { return ClientSize{static_cast<int32_t>(w * th / h), th}; };
    auto fitWidth = [&] { return ClientSize{tw, static_cast<int32_t>(h * tw / w)}; };
    ClientSize size;
    // A maximised window outside full screen always fits (mode 1), whatever scaling mode is set.
    const uint8_t mode = display.maximised && !display.fullScreen ? 1 : display.scalingMode;
    switch (mode) {
        // Mode 1 fits inside the area (1440×1080 in the example). Mode 2 takes the other branch
        // and gives 1920×1440.
        case 1: size = wider ? fitHeight() : fitWidth(); break;
        case 2:  // the picture covers the area and is cut at its edges
            size = wider ? fitWidth() : fitHeight();
            break;
        case 3: size = ClientSize{tw, th}; break;
        // Mode 0 and any unlisted mode show the game at its own size.
        default: size = ClientSize{gw, gh}; break;
    }
    // A size beyond the monitor falls back to half the monitor in each dimension, without keeping
    // the aspect. Covering is exempt because its picture may extend past the area.
    if (mode != 2 && (size.width > display.screenWidth || size.height > display.screenHeight))
        size = ClientSize{display.screenWidth / 2, display.screenHeight / 2};
    // An unchanged size leaves the buffer alone and reports success.
    if (size.width == display.displayWidth && size.height == display.displayHeight) return 0;
    display.displayWidth = size.width;
    display.displayHeight = size.height;
    return reallocatePresentBuffer();
}

int reallocatePresentBuffer() {
    const WindowRecord& window0 = display.windows[0];
    // A display size equal to window 0's game size means the picture is shown unscaled, so the
    // presentation buffer is released.
    if (display.displayWidth == window0.width && display.displayHeight == window0.height) {
        releaseCg(&display.presentBuffer);
        return 0;
    }
    return allocateCg(&display.presentBuffer, display.displayWidth, display.displayHeight);
}

void saveDisplaySizes() {
    display.savedDisplayWidth = display.displayWidth;
    display.savedDisplayHeight = display.displayHeight;
    display.savedTargetWidth = display.targetWidth;
    display.savedTargetHeight = display.targetHeight;
}

void restoreDisplaySizes() {
    display.displayWidth = display.savedDisplayWidth;
    display.displayHeight = display.savedDisplayHeight;
    display.targetWidth = display.savedTargetWidth;
    display.targetHeight = display.savedTargetHeight;
}

ClientSize keepGameAspect(SizingEdge edge, ClientSize proposed, int32_t gw, int32_t gh) {
    const double aspect = gameAspect(gw, gh);
    const ClientSize heightFollows{proposed.width, rounded(proposed.width / aspect)};
    const ClientSize widthFollows{rounded(aspect * proposed.height), proposed.height};
    switch (edge) {
        case SizingEdge::Left:
        case SizingEdge::Right: return heightFollows;
        case SizingEdge::Top:
        case SizingEdge::Bottom: return widthFollows;
        // Both candidates are computed first. Example: with aspect 4/3 and a proposed 800×500,
        // heightFollows is 800×600 and widthFollows is 667×500. A corner keeps the smaller change,
        // so 100 against 133 picks 800×600; a tie also picks heightFollows.
        default:
            return std::abs(heightFollows.height - proposed.height) <= std::abs(widthFollows.width - proposed.width)
                       ? heightFollows
                       : widthFollows;
    }
}

ClientSize fitClientToAspect(ClientSize target, int32_t gw, int32_t gh) {
    const double aspect = gameAspect(gw, gh);
    const double targetAspect = gameAspect(target.width, target.height);
    // When the target is relatively wider than the game, the width shrinks: a 640×480 game in
    // 1920×1080 gives 1.333×1080, that is 1440×1080. Otherwise the width stays and the height
    // becomes width ÷ aspect.
    if (aspect < targetAspect) return ClientSize{rounded(aspect * target.height), target.height};
    return ClientSize{target.width, rounded(target.width / aspect)};
}

bool centredInWorkArea(int monitor, int32_t width, int32_t height, int32_t* x, int32_t* y) {
    const Rect work = backend().monitorInfo(monitor).workArea;
    // An empty work area leaves *x and *y untouched. The halves truncate: an 801-wide window in a
    // 1920-wide area at x 0 goes to 960 − 400 = 560.
    if (work.width <= 0 || work.height <= 0) return false;
    *x = work.width / 2 + work.x - width / 2;
    *y = work.height / 2 + work.y - height / 2;
    return true;
}

void centreWindowInWorkArea(int handle, int32_t width, int32_t height) {
    int32_t x = 0;
    int32_t y = 0;
    // Uses the monitor last stored by trackMonitor. If the work area cannot be read, the window
    // stays where it is.
    if (centredInWorkArea(display.monitorIndex, width, height, &x, &y)) backend().setWindowPosition(handle, x, y);
}

void trackMonitor() {
    const WindowRecord& window0 = display.windows[0];
    // Without a system window, monitor 0 is read.
    const int monitor = window0.handle ? backend().monitorOfWindow(window0.handle) : 0;
    const MonitorInfo info = backend().monitorInfo(monitor);
    display.monitorIndex = monitor;
    display.monitorRect = info.bounds;
    display.screenWidth = info.bounds.width;
    display.screenHeight = info.bounds.height;
}

void updatePictureOffset() {
    if (display.fullScreen || display.maximised) {
        // Centres the picture in the target area. Example: a 1920×1080 target with a 1440×1080
        // display gives offsets 240 and 0. A covering picture larger than the area gives negative
        // offsets.
        display.pictureOffsetX = (display.targetWidth - display.displayWidth) / 2;
        display.pictureOffsetY = (display.targetHeight - display.displayHeight) / 2;
    } else {
        display.pictureOffsetX = display.pictureOffsetY = 0;
    }
}

void limitWindowSizes() {
    const WindowRecord& window0 = display.windows[0];
    // Limits apply only to a windowed window 0 that has a system window.
    if (!window0.handle || display.fullScreen || display.maximised) return;
    const int32_t gw = window0.width;
    const int32_t gh = window0.height;
    const ClientSize largest = fitClientToAspect(ClientSize{display.screenWidth, display.screenHeight}, gw, gh);
    const FrameExtents frame = backend().frameExtents(window0.handle);
    // Removing the frame changes the ratio, so the result is fitted to the game's aspect a second
    // time.
    const ClientSize withFrame{largest.width - frame.left - frame.right, largest.height - frame.top - frame.bottom};
    const ClientSize maximum = fitClientToAspect(withFrame, gw, gh);
    // Example, game 640×480: the quarter is 120, so the minimum is rounded(120 × 4/3) = 160 by
    // 120. For a taller game the width is fixed at the quarter instead.
    const int32_t quarter = (gw < gh ? gw : gh) / 4;
    const ClientSize minimum = gw < gh ? ClientSize{quarter, rounded(quarter / gameAspect(gw, gh))}
                                       : ClientSize{rounded(quarter * gameAspect(gw, gh)), quarter};
    backend().setSizeLimits(window0.handle, minimum.width, minimum.height, maximum.width, maximum.height);
}

}  // namespace qn
