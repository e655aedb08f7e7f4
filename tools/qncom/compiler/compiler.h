// Compiles a project folder: its scripts (*.qns, numbered in path order), the include files
// they name (*.qnh) and its configuration (qnproject.ini).
#pragma once

#include "compiler/compile_state.h"
#include "compiler/output_files.h"

#include <memory>
#include <string>
#include <vector>

namespace qn::qncom {

struct CompileResult {
    std::unique_ptr<CompileState> state;
    std::vector<OutputFile> files;  // empty when there were errors
    int lineCount = 0;
    bool ok() const { return state->diagnostics.errorCount() == 0; }
};

CompileResult compileProject(const std::string& projectDir);

// The numbers the compiler gave to variables and labels, one per line (for tests and debugging).
std::string symbolTable(const CompileState& state);

}  // namespace qn::qncom
