/*
 * Presents each window's composed root-layer picture through the backend. presentWindow and
 * presentWholeWindow find the root layer set by name, then hand present an update rectangle:
 * either the changed region clamped to the picture, or the whole picture. present chooses one of
 * three ways to show it. Window 0 in full screen or maximised fills the display at the picture
 * offset, either stretched by the window system or scaled into display.presentBuffer. Window 0
 * windowed at a different size is scaled the same way. Any other case copies only the changed
 * rectangle at natural size. A failed hand-over reports an out-of-memory error and yields 1.
 */
#include "display/present_window.h"

#include <cstdio>
#include <string>

#include "base/text_encoding.h"
#include "display/screen_geometry.h"
#include "display/window_record.h"
#include "graphics/layer_state.h"
#include "interp/errors.h"
#include "interp/run_loop.h"

namespace qn {

namespace {

// Bounds are inclusive; the default right and bottom of -1 make the rectangle empty.
struct UpdateRect {
    int left = 0;  // inclusive, in CG pixels
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool empty() const { return left > right || top > bottom; }
};

PictureView viewOf(const uint8_t* pixels, int width, int height) {
    return PictureView{pixels, width, height, width * 4};
}

// An inverted range gives the empty default, so nothing is presented. Example: on a 640×480 root,
// a range of -5..700 by 10..20 becomes 0..639 by 10..20.
UpdateRect changedRect(const NodeState& root) {
    UpdateRect rect;
    if (root.presentLeft > root.presentRight || root.presentTop > root.presentBottom) return rect;
    rect.left = static_cast<int>(root.presentLeft < 0 ? 0 : root.presentLeft);
    rect.top = static_cast<int>(root.presentTop < 0 ? 0 : root.presentTop);
    rect.right = static_cast<int>(root.presentRight >= root.width ? root.width - 1 : root.presentRight);
    rect.bottom = static_cast<int>(root.presentBottom >= root.height ? root.height - 1 : root.presentBottom);
    return rect;
}

// Scales the root's picture into the presentation buffer; false when there is none.
bool scaleIntoBuffer(const NodeState& root, bool bilinear, bool onFrameThread) {
    CgBuffer& target = display.presentBuffer;
    // The buffer must match the display size exactly; otherwise nothing is shown this time.
    if (!target.pixels || target.width != display.displayWidth || target.height != display.displayHeight) return false;
    const CgBuffer source{root.pixels, root.width, root.height};
    if (!bilinear) {
        scaleNearest(source, target);
        return true;
    }
    // The frame thread scales alone with its own tables; the main thread may use the workers.
    const bool useWorkers = !onFrameThread && display.threadedScaling;
    BilinearTables& tables = onFrameThread ? display.frameTables : display.mainTables;
    scaleBilinear(source, target, tables, display.sharpenFraction != 0, useWorkers);
    return true;
}

// Hands the picture to the window system; 0, or 1 after reporting that the window's picture
// could not be held (a window far larger than the screen), which ends the game.
int show(int handle, const PictureView& picture, const Rect& source, const Rect& target) {
    if (backend().present(handle, picture, source, target)) return 0;
    int width = 0;
    int height = 0;
    backend().clientSize(handle, &width, &height);
    // Formatted once; the %s receives an empty name, and snprintf cuts the detail at 255
    // characters.
    static const std::string noMemory = utf8ToSjis("メモリ確保エラーです。[%s](%d, %d)");
    char detail[256];
    std::snprintf(detail, sizeof detail, noMemory.c_str(), "", width, height);
    reportError(ErrorCode::FileOutOfMemory, Severity::Stop, detail);
    return 1;
}

// The buffer already has the display size, so it is placed at (x, y) without stretching.
int showScaled(int handle, int x, int y) {
    const CgBuffer& buffer = display.presentBuffer;
    const Rect whole{0, 0, buffer.width, buffer.height};
    return show(handle, viewOf(buffer.pixels, buffer.width, buffer.height), whole,
                Rect{x, y, buffer.width, buffer.height});
}

int present(int w, const UpdateRect& rect, bool onFrameThread) {
    const WindowRecord& window = display.windows[w];
    NodeState* root = windowRootRecord(w);
    // A missing window, root or picture, or an empty rectangle, yields 0 without presenting.
    if (!window.handle || !root || !root->pixels || rect.empty()) return 0;
    if (display.displayWidth <= 0 || display.displayHeight <= 0) return 0;
    const PictureView picture = viewOf(root->pixels, root->width, root->height);
    const int x = static_cast<int>(root->x);
    const int y = static_cast<int>(root->y);

    if (w == 0 && (display.fullScreen || display.maximised)) {
        // The offsets are refreshed before use; movePointer also reads them when converting game
        // coordinates.
        updatePictureOffset();
        const int ox = display.pictureOffsetX;
        const int oy = display.pictureOffsetY;
        if (display.scalingMode == 0) {
            // The window system stretches the whole picture without smoothing.
            return show(window.handle, picture, Rect{0, 0, root->width, root->height},
                        Rect{ox, oy, display.displayWidth, display.displayHeight});
        }
        // Maximised without full screen is always smoothed; full screen is smoothed only when
        // bilinearPresent is set.
        const bool bilinear = display.bilinearPresent || (display.maximised && !display.fullScreen);
        return scaleIntoBuffer(*root, bilinear, onFrameThread) ? showScaled(window.handle, ox, oy) : 0;
    }
    if (w == 0) {
        // Windowed, the picture starts at the client origin, so the offsets that movePointer adds
        // become zero.
        display.pictureOffsetX = display.pictureOffsetY = 0;
        if (display.displayWidth != root->width || display.displayHeight != root->height) {
            return scaleIntoBuffer(*root, display.bilinearPresent != 0, onFrameThread) ? showScaled(window.handle, x, y)
                                                                                       : 0;
        }
    }
    // Natural size: only the changed rectangle. A rectangle that reaches the bottom from the
    // left edge is copied over the picture's full height.
    const int width = rect.right - rect.left + 1;
    const int height = rect.bottom - rect.top + 1;
    // Example: root at x 0, y 0, height 480, rectangle top 100, height 380. Here 100 > 0 and 100 +
    // 380 ≥ 480, so columns are copied over rows 0 to 479.
    if (x + rect.left == 0 && y + rect.top > 0 && y + rect.top + height >= root->height) {
        return show(window.handle, picture, Rect{rect.left, 0, width, root->height},
                    Rect{x + rect.left, y, width, root->height});
    }
    return show(window.handle, picture, Rect{rect.left, rect.top, width, height},
                Rect{x + rect.left, y + rect.top, width, height});
}

}  // namespace

// The name is looked up among group nodes only. An empty name, or no layer tree, gives null.
NodeState* windowRootRecord(int w) {
    const WindowRecord& window = display.windows[w];
    if (window.rootLayer.empty() || !interp.layerRoot) return nullptr;
    TaskNode* node = findNode(interp.layerRoot, window.rootLayer, kFindGroup);
    return node ? layerState(node) : nullptr;
}

int presentWindow(int w, bool onFrameThread) {
    const NodeState* root = windowRootRecord(w);
    if (!root) return 0;
    return present(w, changedRect(*root), onFrameThread);
}

// Bypasses the changed range and always uses the main thread's scaling path.
int presentWholeWindow(int w) {
    const NodeState* root = windowRootRecord(w);
    if (!root) return 0;
    return present(w, UpdateRect{0, 0, root->width - 1, root->height - 1}, false);
}

}  // namespace qn
