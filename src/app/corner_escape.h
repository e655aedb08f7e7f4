#pragma once

namespace qn {

// Development mode: moving the pointer through the four screen corners one after the other
// offers to end a script that loops without yielding. Run every 1024 commands.
void checkCornerEscape();

}  // namespace qn
