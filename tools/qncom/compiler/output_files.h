// The compiled files, laid out byte for byte as the run time reads them.
#pragma once

#include "base/format_version.h"
#include "compiler/compile_state.h"

#include <string>
#include <vector>

namespace qn::qncom {

struct OutputFile {
    std::string name;  // inside qnbin/, e.g. "qnt.qbn"
    std::vector<uint8_t> bytes;
};

// Magic at the start of every compiled file (the run time does not test it).
inline constexpr char kFileMagic[4] = {'Q', 'N', 'B', 'N'};

// Builds every file of qnbin/ from a compilation without errors.
std::vector<OutputFile> buildOutputFiles(const CompileState& state);

// The command definitions file alone (it does not depend on the project).
std::vector<uint8_t> buildCommandDefinitionsFile();

}  // namespace qn::qncom
