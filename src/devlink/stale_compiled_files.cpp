/*
 * Decides whether the project's qnbin folder holds compiled files older than its newest source.
 * The oldest file time under qnbin is compared with the newest source time found in a walk of the
 * whole project. A warning naming that source is built only when the source is strictly newer.
 */
#include "devlink/stale_compiled_files.h"

#include <filesystem>
#include <optional>

namespace qn {
namespace {

namespace fs = std::filesystem;
using Time = fs::file_time_type;

// Matched exactly as written, so ".QNS" does not count as a source.
bool isSource(const fs::path& path) {
    return path.extension() == ".qns" || path.extension() == ".qnh" || path.filename() == "qnproject.ini";
}

// The newest source and its time, searched as the compiler searches: compiled output and
// hidden folders are skipped.
std::optional<std::pair<fs::path, Time>> newestSource(const fs::path& project) {
    std::optional<std::pair<fs::path, Time>> newest;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(project, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory(error)) {
            // Skipped at any depth, not only at the project's top.
            if (name == "qnbin" || name.starts_with(".")) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(error) || !isSource(it->path())) continue;
        Time written = it->last_write_time(error);
        // A later file with an equal time keeps the one found first.
        if (!error && (!newest || written > newest->second)) newest = {it->path(), written};
    }
    return newest;
}

std::optional<Time> oldestCompiledFile(const fs::path& compiled) {
    std::optional<Time> oldest;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(compiled, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        Time written = it->last_write_time(error);
        if (!error && (!oldest || written < *oldest)) oldest = written;
    }
    return oldest;
}

}  // namespace

std::string staleCompiledFilesWarning(const std::string& projectDir) {
    const fs::path project(projectDir);
    const fs::path compiled = project / "qnbin";
    std::error_code error;
    // No qnbin folder, or one with no regular files in it, gives no warning.
    if (!fs::is_directory(compiled, error)) return {};
    std::optional<Time> oldest = oldestCompiledFile(compiled);
    if (!oldest) return {};
    auto newest = newestSource(project);
    // Equal times count as fresh: a source written at the same tick as the oldest compiled file
    // gives no warning.
    if (!newest || newest->second <= *oldest) return {};
    // Relative to the project and with '/' separators, for example "scenes/a.qns".
    const std::string source = fs::relative(newest->first, project, error).generic_string();
    return "warning: " + compiled.string() + "/ holds compiled files older than the sources (" + source +
           " was changed since); they are read before what the compiler hands over, so the game plays the old "
           "scripts. Delete " +
           compiled.string() + "/ to play the sources.";
}

}  // namespace qn
