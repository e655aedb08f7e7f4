// Writes the compiled files into the output folder so that a failed run leaves nothing half
// written: the files go to a temporary folder beside it first and are renamed into place.
#pragma once

#include "compiler/output_files.h"

#include <string>
#include <vector>

namespace qn::qncom {

// Returns an empty string on success, otherwise what went wrong.
std::string writeOutputFolder(const std::string& folder, const std::vector<OutputFile>& files);

}  // namespace qn::qncom
