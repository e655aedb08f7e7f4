// The second pass: compiles the statements and text lines of one script into its commands.
#pragma once

#include "compiler/compile_state.h"

namespace qn::qncom {

void compileScript(CompileState& state, int file);

// After every script: checks label references and what calls pass to the routines they call,
// and reports unused labels.
void checkLabels(CompileState& state);

}  // namespace qn::qncom
