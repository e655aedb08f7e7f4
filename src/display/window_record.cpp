#include "display/window_record.h"

namespace qn {

DisplayState display;

void DisplayState::reset() {
    releaseCg(&presentBuffer);
    *this = DisplayState{};
    for (int i = 0; i < kWindowCount; ++i) windows[i].index = i;
    windows[0].maximiseAllowed = 1;
    windows[0].rootLayer = "W0";
}

}  // namespace qn
