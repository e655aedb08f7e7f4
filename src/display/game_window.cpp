/*
 * Makes and closes the system windows behind the window records. Once window 0 is made, it also
 * sets the render target to the display size, follows its monitor and limits the window sizes.
 */
#include "display/game_window.h"

#include "base/text_encoding.h"
#include "display/screen_geometry.h"

namespace qn {

int createGameWindow(WindowRecord& record, const std::string& title) {
    const bool main = record.index == 0;
    WindowDesc desc;
    desc.title = sjisToUtf8(title);
    desc.clientWidth = main ? display.displayWidth : record.width;
    desc.clientHeight = main ? display.displayHeight : record.height;
    // Other windows start hidden; window 0 is hidden only when it is asked to show after its first
    // frame.
    desc.visible = main ? !record.showAfterFirstFrame : false;
    desc.framed = !main || display.framed;
    desc.resizable = main && display.resizableWindow;
    if (main || !display.framed) centredInWorkArea(0, desc.clientWidth, desc.clientHeight, &desc.x, &desc.y);
    record.handle = backend().createWindow(desc);
    if (!record.handle) return 0;
    record.exists = 1;
    // An empty title is kept as one space.
    record.title = title.empty() ? " " : title;
    if (main) {
        display.targetWidth = display.displayWidth;
        display.targetHeight = display.displayHeight;
        trackMonitor();
        limitWindowSizes();
    }
    return 1;
}

void closeGameWindow(WindowRecord& record) {
    if (record.handle) backend().destroyWindow(record.handle);
    record.handle = 0;
    record.exists = -1;
    record.active = 0;
}

}  // namespace qn
