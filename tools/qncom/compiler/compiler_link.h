// The compiler's side of the link with a run time in development mode: the run time starts
// `qncom qn`, names its folder in a shared block, and receives the compiled files through a
// second shared block.
#pragma once

#include <functional>
#include <string>

namespace qn::qncom {

inline constexpr const char* kLinkBlockName = "/QUARNECompilerFileMapObject";
inline constexpr const char* kDataBlockName = "/QUARNECompilerFileMapObject2";
inline constexpr int kLinkBlockSize = 512;

// Runs the link; `showError` receives the diagnostics of a failed compilation. Returns the
// process exit code.
int runCompilerLink(const std::function<void(const std::string&)>& showError);

}  // namespace qn::qncom
