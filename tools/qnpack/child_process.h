// Running another program (the compiler, tar) without a shell, so that no name or path is
// ever read as shell syntax.
#pragma once

#include <string>
#include <vector>

namespace qn::qnpack {

// Runs `program` with `arguments` and waits for it; a program named without a '/' is looked
// for on PATH. Its output goes where qnpack's goes. The exit code, or -1 after saying why
// when it could not be started or ended by a signal.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

// Whether a program of this name can be started from PATH.
bool onPath(const std::string& program);

}  // namespace qn::qnpack
