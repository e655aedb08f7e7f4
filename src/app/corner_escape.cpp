/*
 * Marks each screen corner the pointer sits in, one bit per corner in frame.cornerFlags. Once all
 * four bits are set it asks, in a yes/no box owned by window 0, whether to end. A yes sets the
 * interpreter's quit request. The bits persist across calls, so the corners may be visited over
 * many calls and in any order.
 */
#include "app/corner_escape.h"

#include "app/app_state.h"
#include "display/window_record.h"
#include "interp/frame_state.h"
#include "interp/run_loop.h"
#include "platform/platform.h"

namespace qn {

void checkCornerEscape() {
    int x = 0;
    int y = 0;
    backend().pointerPosition(&x, &y);
    // The corners are 9-pixel squares. On a desktop 1920 wide, the right ones cover x from 1911 to
    // 1919; the left ones cover x from 0 to 8.
    const int right = app.desktopWidth - 9;
    const int bottom = app.desktopHeight - 9;
    // Tested in this order; only the first corner that matches counts.
    if (x <= 8 && y <= 8)
        frame.cornerFlags |= 1;
    else if (x <= 8 && y >= bottom)
        frame.cornerFlags |= 2;
    else if (x >= right && y <= 8)
        frame.cornerFlags |= 4;
    else if (x >= right && y >= bottom)
        frame.cornerFlags |= 8;
    if (frame.cornerFlags != 15) return;

    // Cleared before asking, so after a "No" all four corners must be visited again.
    frame.cornerFlags = 0;
    MessageBoxRequest request;
    request.owner = display.windows[0].handle;
    request.caption = "[デバッグ機能]";
    request.text = "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？";
    request.buttons = MessageButtons::YesNo;
    request.icon = MessageIcon::Information;
    if (backend().messageBox(request) == kAnswerYes) interp.quitRequested = 1;
}

}  // namespace qn
