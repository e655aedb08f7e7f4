/*
 * Turns the file names scripts give into machine paths and guards the file commands.
 * commandFileName folds letter case and separators, and diskPathOf maps a name through
 * loosePathFor. staysInside refuses any name with a ".." component, and any absolute name whose
 * disk path does not start with the game folder or the save folder, showing a message box that
 * names the command. confinedPathOf combines the check and the mapping and gives an empty path on
 * refusal.
 */
#include "resource/script_paths.h"

#include "base/shift_jis.h"
#include "interp/errors.h"
#include "resource/configuration.h"
#include "resource/loose_files.h"
#include "resource/resource_state.h"

namespace qn {

namespace {

// A component ".." anywhere, with either separator.
bool climbsOut(std::string_view name) {
    size_t start = 0;
    // The test start <= size lets the last component be checked even when it is empty after a
    // trailing separator; "a/../b" splits into "a", ".." and "b" and is caught at the second.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool isAbsolute(std::string_view name) {
    // A ':' in the second character counts as a drive letter, so "c:x" is treated as absolute just
    // like "c:\x".
    const bool driveLetter = name.size() >= 2 && name[1] == ':';
    return driveLetter || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
}

bool insideFolder(const std::string& path, const std::string& folder) {
    // The folder must start and end with '/', so the prefix match cannot accept a sibling such as
    // "/game2/x" for "/game/"; a folder string of one character or less matches nothing.
    return folder.size() > 1 && folder.front() == '/' && folder.back() == '/' &&
           path.compare(0, folder.size(), folder) == 0;
}

}  // namespace

std::string commandFileName(std::string_view name) {
    std::string folded = foldPathCase(name);
    replaceChar(folded, '/', '\\');
    return folded;
}

std::string diskPathOf(std::string_view name) { return loosePathFor(name); }

bool staysInside(const char* command, std::string_view name) {
    // Relative names are inside the game folder, the current folder. An absolute one must lie
    // in the game folder or (when it is elsewhere) the save folder.
    const bool inside = !name.empty() && !climbsOut(name) &&
                        (!isAbsolute(name) || insideFolder(diskPathOf(name), resourceSettings.exeDir) ||
                         insideFolder(diskPathOf(name), loosePathFor(configuration.saveFolder.folder)));
    if (!inside) {
        showMessage(
            command,
            "The file name \"%.*s\" is refused: files are reached only inside the game folder and the save folder.",
            static_cast<int>(name.size()), name.data());
    }
    return inside;
}

std::string confinedPathOf(const char* command, std::string_view name) {
    return staysInside(command, name) ? diskPathOf(name) : std::string{};
}

}  // namespace qn
