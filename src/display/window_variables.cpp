/*
 * Binds pointer-position readers into the system-variable table: 133 and 138 read window 0, while
 * 134..137 and 139..142 read windows 0..3.
 */
#include "display/window_variables.h"

#include "display/window_record.h"
#include "interp/system_variables.h"

namespace qn {

namespace {

constexpr int32_t kMouseX = 133;          // window 0
constexpr int32_t kMouseXOfWindow = 134;  // windows 0..3
constexpr int32_t kMouseY = 138;
constexpr int32_t kMouseYOfWindow = 139;

int64_t mouseX(int32_t number, int64_t) {
    return display.windows[number == kMouseX ? 0 : number - kMouseXOfWindow].mouseX;
}

int64_t mouseY(int32_t number, int64_t) {
    return display.windows[number == kMouseY ? 0 : number - kMouseYOfWindow].mouseY;
}

}  // namespace

void installWindowVariables() {
    // 133..137 share mouseX, which maps 133 to window 0 and 134 + n to window n; the second
    // argument is unused.
    for (int32_t number = kMouseX; number < kMouseY; ++number) systemVariables.entries[number].readInt = mouseX;
    for (int32_t number = kMouseY; number < kMouseYOfWindow + kWindowCount; ++number)
        systemVariables.entries[number].readInt = mouseY;
}

}  // namespace qn
