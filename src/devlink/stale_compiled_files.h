// Loose compiled files under the project's `qnbin/` are read before the files the compiler
// hands over. Left by an earlier `qncom` run, they make the game play old scripts while the
// author edits the sources: development mode warns about them.
#pragma once

#include <string>

namespace qn {

// The warning for `projectDir` (ending in '/') when a file under its `qnbin/` is older than the
// newest source (*.qns, *.qnh, qnproject.ini); empty when there is nothing stale.
std::string staleCompiledFilesWarning(const std::string& projectDir);

}  // namespace qn
