// The first pass over a project: includes, constants and variable declarations, so that the
// second pass can use any global name in any script.
#pragma once

#include "compiler/compile_state.h"

namespace qn::qncom {

// Reads the declarations of every script (and, through `include`, of the files they include).
// Scripts must already be in `state.files`; included files are appended.
void collectDeclarations(CompileState& state);

// Adds a file to the state and prepares its lines; reports an unreadable or non-UTF-8 file.
// Returns its index or -1.
int addSourceFile(CompileState& state, std::string relativePath, bool isInclude, int fromFile, int fromLine,
                  int fromColumn);

}  // namespace qn::qncom
