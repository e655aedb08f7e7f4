// Writes the compiled files into the output folder so that a failed run leaves nothing half
// written: the files go to a temporary folder inside it first and are renamed into place. Inside,
// not beside: the output folder may be a mount point, and a rename cannot cross file systems.
#pragma once

#include "compiler/output_files.h"

#include <string>
#include <vector>

namespace qn::qncom {

// Returns an empty string on success, otherwise what went wrong.
std::string writeOutputFolder(const std::string& folder, const std::vector<OutputFile>& files);

}  // namespace qn::qncom
