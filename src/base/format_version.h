// The engine's format number. Compiled scripts and pack archives carry it in their headers, the
// development link hands it to the compiler, scripts read it as a system variable and the tools
// print it with their version.
#pragma once

#include <cstdint>

namespace qn {

inline constexpr int32_t kFormatVersion = 555;

}  // namespace qn
