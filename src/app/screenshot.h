// Screenshots of window 0 for `--screenshot` and the `shot` steps of `--play`.
#pragma once

#include <string>

namespace qn {

// Writes what window 0 shows as PNG at `path` (absolute: the command line and the play script
// resolve names against the folder quarne was started in). A screenshot that cannot be written
// is reported on standard error with the reason, and the run then exits with
// kExitScreenshotFailed.
bool saveScreenshot(const std::string& path);

}  // namespace qn
