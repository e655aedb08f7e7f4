/*
 * Saves the last picture that window 0 presented to a file; on failure it reports the reason on
 * standard error and records kExitScreenshotFailed.
 */
#include "app/screenshot.h"

#include <cstdio>

#include "base/exit_codes.h"
#include "display/window_record.h"
#include "platform/platform.h"

namespace qn {

bool saveScreenshot(const std::string& path) {
    std::string why;
    if (backend().saveLastPresented(display.windows[0].handle, path, &why)) return true;
    std::fprintf(stderr, "quarne: the screenshot %s was not written: %s\n", path.c_str(), why.c_str());
    noteFailure(kExitScreenshotFailed);
    return false;
}

}  // namespace qn
