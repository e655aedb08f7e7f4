#include "display/window_record.h"

namespace qn {

DisplayState display;

void DisplayState::reset() {
    for (WindowRecord& window : windows) releaseCg(&window.presentation);
    *this = DisplayState{};
    for (int i = 0; i < kWindowCount; ++i) windows[i].index = i;
}

}  // namespace qn
