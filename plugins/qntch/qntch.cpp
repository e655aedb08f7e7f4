// QNTCH: reads taps of two fingers out of the touch events of a window: both fingers put down
// and lifted again soon, without moving. One finger's tap is the window system's own click.
#include <algorithm>
#include <cstdlib>

#include "movie_exports.h"

namespace {

constexpr uint32_t kTapMaxMs = 400;    // from the first finger down to the last one up
constexpr int32_t kTapMaxTravel = 24;  // client pixels either way, for the first finger
constexpr int32_t kTapFingers = 2;
constexpr int32_t kVersion = 100;

struct TapReader {
    bool candidate = false;  // the fingers down so far may still make a tap
    int32_t mostFingers = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t downMs = 0;
    int32_t fingers = 0;
};

TapReader reader;

bool stayedPut(const qn::TouchGesture& g) {
    return std::abs(g.x - reader.x) <= kTapMaxTravel && std::abs(g.y - reader.y) <= kTapMaxTravel;
}

}  // namespace

QN_MOVIE_EXPORT int32_t QNTCH_DLLVersion() { return kVersion; }

QN_MOVIE_EXPORT int32_t QNTCH_DecodeGesture(const qn::TouchGesture* gesture) {
    if (!gesture) return 0;
    const qn::TouchGesture& g = *gesture;
    reader.fingers = g.fingers;
    switch (g.kind) {
        case qn::kTouchDown:
            if (g.fingers <= 1) reader = TapReader{true, 1, g.x, g.y, g.timeMs, g.fingers};
            reader.mostFingers = std::max(reader.mostFingers, g.fingers);
            if (reader.mostFingers > kTapFingers) reader.candidate = false;
            return 0;
        case qn::kTouchMotion:
            if (g.fingers == 1 && !stayedPut(g)) reader.candidate = false;
            return 0;
        case qn::kTouchUp: {
            if (g.fingers > 0) return 0;
            const bool tap =
                reader.candidate && reader.mostFingers == kTapFingers && g.timeMs - reader.downMs <= kTapMaxMs;
            reader.candidate = false;
            return tap ? 1 : 0;
        }
        default:  // the fingers moved together: a pinch, a turn or a swipe, no tap
            reader.candidate = false;
            return 0;
    }
}

QN_MOVIE_EXPORT int32_t QNTCH_RegisterTouchWindow(void*) { return 1; }
QN_MOVIE_EXPORT int32_t QNTCH_UnregisterTouchWindow(void*) { return 1; }
QN_MOVIE_EXPORT int32_t QNTCH_TouchInfo() { return reader.fingers; }
