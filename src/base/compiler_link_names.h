// The names through which the run time and `qncom qn` find each other in development mode.
#pragma once

#include <cstddef>

namespace qn {

// The link block and the data block. Each run of the run time uses its own names (these with
// its process id) and hands them to the compiler in its environment; a compiler told nothing
// uses these.
inline constexpr const char* kLinkBlockName = "/QUARNECompilerFileMapObject";
inline constexpr const char* kLinkDataName = "/QUARNECompilerFileMapObject2";
inline constexpr size_t kLinkBlockSize = 512;
inline constexpr const char* kLinkBlockVariable = "QN_LINK_BLOCK";
inline constexpr const char* kLinkDataVariable = "QN_LINK_DATA";

// Set in the compiler's environment when it must not open message boxes.
inline constexpr const char* kNoDialogsVariable = "QN_NO_DIALOGS";

}  // namespace qn
