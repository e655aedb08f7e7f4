#include "display/window_procedure.h"

#include "display/window_record.h"
#include "interp/input_state.h"

namespace qn {

int windowIndexOf(int handle) {
    if (handle == 0) return -1;
    for (int w = 0; w < kWindowCount; ++w) {
        if (display.windows[w].handle == handle) return w;
    }
    return -1;
}

void handleWindowEvent(const Event& event) {
    int w = windowIndexOf(event.window);
    if (w < 0) return;
    WindowRecord& window = display.windows[w];
    switch (event.type) {
        case EventType::CloseRequest:
            // Closing the main window ends the message loop; the window itself goes at shutdown,
            // after its last picture could still be saved.
            backend().showWindow(window.handle, false);
            if (w == 0) backend().postEvent(Event{EventType::Quit, 0, 0, 0, 0, {}});
            break;
        case EventType::Activate:
            window.active = event.value != 0;
            break;
        case EventType::MouseWheel:
            input.wheelDelta += event.value;
            break;
        default:
            break;
    }
}

}  // namespace qn
