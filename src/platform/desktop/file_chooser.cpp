/*
 * Shows a dialog for choosing a save-file path or a folder and returns the chosen local path.
 * chooseOnDesktop asks the portal first, and only when the portal is Unavailable does it search
 * PATH for zenity and then kdialog, building their argument lists with zenityCommand and
 * kdialogCommand and running the first one found through programOutput. pathOfFileUri turns the
 * portal's file URI into a path. The message about having no chooser is printed at most once per
 * process.
 */
#include "platform/desktop/file_chooser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace qn {

namespace {

// Splits PATH on ':'; an empty element means the current directory. Example: "/usr/bin::/bin"
// checks "/usr/bin/name", "./name" and "/bin/name". Because the loop runs while start <= size, a
// trailing ':' yields a final empty element and so ".". A candidate counts only as an executable
// regular file.
bool programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string folder = end > start ? list.substr(start, end - start) : std::string(".");
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Returns -1 for anything that is not a hex digit, which pathOfFileUri uses to keep a malformed
// escape literally.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool saving(const FileDialogRequest& request) { return request.kind == FileDialogKind::SaveFile; }

}  // namespace

std::string pathOfFileUri(const std::string& uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0) return {};
    std::string_view rest = std::string_view(uri).substr(kScheme.size());
    // "file:///path" or "file://localhost/path"; another host is not a local file.
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return {};
    std::string path;
    for (size_t i = slash; i < rest.size(); ++i) {
        // An escape needs two more characters, and the low digit is only read once the high one is
        // valid, so "%2G" and a trailing "%2" are copied as they stand.
        const int high = rest[i] == '%' && i + 2 < rest.size() ? hexDigit(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(rest[i + 2]) : -1;
        if (low >= 0) {
            path += char(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

std::vector<std::string> zenityCommand(const FileDialogRequest& request) {
    // Each option is a single argument with '=', and no shell runs, so spaces in the title stay
    // intact.
    std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + request.title};
    // Every kind other than SaveFile is shown as a folder dialog.
    if (!saving(request)) {
        argv.push_back("--directory");
        return argv;
    }
    argv.push_back("--save");
    if (request.confirmOverwrite) argv.push_back("--confirm-overwrite");
    if (!request.initialName.empty()) argv.push_back("--filename=" + request.initialName);
    // Example: filterName "Images" and pattern "*.png" give "--file-filter=Images | *.png".
    if (!request.filterPattern.empty())
        argv.push_back("--file-filter=" + request.filterName + " | " + request.filterPattern);
    return argv;
}

// kdialog asks before replacing a file by itself; its filter is "pattern|description".
std::vector<std::string> kdialogCommand(const FileDialogRequest& request) {
    // Title and start path are separate arguments here; a folder dialog starts in ".".
    std::vector<std::string> argv{"kdialog", "--title", request.title};
    if (!saving(request)) {
        argv.insert(argv.end(), {"--getexistingdirectory", "."});
        return argv;
    }
    const std::string start = request.initialName.empty() ? std::string(".") : request.initialName;
    argv.insert(argv.end(), {"--getsavefilename", start});
    // confirmOverwrite is not passed on for this program.
    if (!request.filterPattern.empty()) argv.push_back(request.filterPattern + "|" + request.filterName);
    return argv;
}

bool chooseOnDesktop(const FileDialogRequest& request, std::string* path) {
    // Cleared first so every false result leaves the path empty.
    path->clear();
    // A cancel in the portal is final; only an unavailable portal leads on to the programs.
    switch (chooseWithPortal(request, path)) {
        case ChooserAnswer::Chosen: return true;
        case ChooserAnswer::Cancelled: return false;
        case ChooserAnswer::Unavailable: break;
    }
    for (auto command : {zenityCommand, kdialogCommand}) {
        const std::vector<std::string> argv = command(request);
        // Only the first program found is run, with no fallback to the next if it fails; it counts
        // as chosen only when programOutput succeeds and the path is not empty.
        if (programOnPath(argv[0])) return programOutput(argv, path) && !path->empty();
    }
    // exchange makes the message appear once, even when several threads hit this at the same
    // moment.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        std::fprintf(stderr,
                     "quarne: no file chooser on this desktop (neither the desktop portal nor zenity or kdialog); "
                     "file and folder dialogs answer as cancelled\n");
    return false;
}

}  // namespace qn
