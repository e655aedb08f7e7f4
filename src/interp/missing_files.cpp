/*
 * Prints a warning to standard error the first time each missing file name is seen, in development
 * mode only, prefixed with the script position when one can be found. Names are compared after
 * case folding, and forgetMissingFiles clears the record so that every name can warn once again.
 */
#include "interp/missing_files.h"

#include <cstdio>
#include <set>
#include <string>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/run_loop.h"

namespace qn {

namespace {

// Names as the file pipeline compares them: one warning for "BG\Park" and "bg\park".
std::set<std::string> reported;

}  // namespace

void warnMissingFile(const char* kind, const char* name) {
    // The insert is skipped outside development mode, so a name first missed there still warns
    // later in development mode.
    if (interp.developmentMode != 1 || !reported.insert(foldPathCase(name)).second) return;
    std::string where;
    std::string file;
    int line = 0;
    // scriptPosition is an optional callback; when it is unset or fails, the warning has no
    // position prefix.
    if (errors.scriptPosition && errors.scriptPosition(file, line))
        where = sjisToUtf8(file) + ":" + std::to_string(line) + ": ";
    // The file and the name are Shift-JIS and are converted to UTF-8 for the output.
    std::fprintf(stderr, "quarne: %swarning: the %s file \"%s\" was not found\n", where.c_str(), kind,
                 sjisToUtf8(name).c_str());
}

void forgetMissingFiles() { reported.clear(); }

}  // namespace qn
