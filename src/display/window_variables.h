// The system variables the windows answer: the pointer position in each window's game pixels.
#pragma once

namespace qn {

// Installs the readers of 133..142 into the system-variable table.
void installWindowVariables();

}  // namespace qn
