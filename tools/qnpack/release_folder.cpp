#include "release_folder.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <span>
#include <sstream>

#include "base/little_endian.h"
#include "child_process.h"
#include "console.h"
#include "elf_section.h"

namespace qn::qnpack {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRunTimeName = "quarne";
constexpr const char* kPlayerReadme = "README.txt";
constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A name the release itself could have written: one plain name inside the folder. Anything
// else in a record (edited by hand) is not removed.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name != kReleaseRecordName;
}

// Files are written beside their final name and renamed over it, so that a release replacing
// another never leaves a half-written file, nor truncates a run time that is running.
bool placeFile(const fs::path& target, fs::perms perms, const std::function<bool(const fs::path&)>& write) {
    const fs::path temporary = target.string() + ".tmp" + std::to_string(getpid());
    std::error_code error;
    if (write(temporary)) {
        fs::permissions(temporary, perms, error);
        if (!error) fs::rename(temporary, target, error);
        if (!error) return true;
    } else {
        error = std::make_error_code(std::errc::io_error);
    }
    complain("cannot write '%s': %s", target.c_str(), error.message().c_str());
    fs::remove(temporary, error);
    return false;
}

bool writeText(const fs::path& target, const std::string& text, fs::perms perms) {
    return placeFile(target, perms, [&](const fs::path& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        return !out.fail();
    });
}

bool copyTo(const fs::path& source, const fs::path& temporary) {
    std::error_code error;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (error) complain("cannot copy '%s': %s", source.c_str(), error.message().c_str());
    return !error;
}

bool copyFile(const fs::path& source, const fs::path& target, fs::perms perms) {
    return placeFile(target, perms, [&](const fs::path& temporary) { return copyTo(source, temporary); });
}

// Debug information is of no use to players and makes up most of a run time built with it:
// the copy loses it when binutils' strip is at hand, and stays whole otherwise.
bool copyRunTime(const fs::path& source, const fs::path& target) {
    return placeFile(target, kExecutable, [&](const fs::path& temporary) {
        if (!copyTo(source, temporary)) return false;
        if (onPath("strip")) runProgram("strip", {"--strip-debug", temporary.string()});
        return true;
    });
}

// The launcher's name: the title in lower-case ASCII letters and digits joined by '-', so
// "My First Game!" gives "my-first-game"; the game folder's name when the title has none of
// those (a Japanese title), and "game" when neither has. It must not take the run time's name.
std::string slugOf(const std::string& text) {
    std::string slug;
    for (char c : text) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))
            slug += lower;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    if (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug == kRunTimeName ? std::string() : slug;
}

std::string launcherName(const PlayerFolder& folder) {
    std::string name = slugOf(folder.title);
    if (name.empty()) name = slugOf(fs::weakly_canonical(folder.game).filename().string());
    return name.empty() ? "game" : name;
}

// The shared libraries an ELF file names (DT_NEEDED).
void addNeededLibraries(const fs::path& path, std::set<std::string>& needed) {
    const std::string text = readText(path);
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    SectionPlace dynamic, strings;
    if (!findElfSection(file, ".dynamic", dynamic) || !findElfSection(file, ".dynstr", strings)) return;
    const bool wide = file[4] == 2;
    const size_t entrySize = wide ? 16 : 8;
    const std::string_view names(text.data() + strings.offset, strings.size);
    constexpr uint64_t kNeeded = 1;
    for (uint64_t at = dynamic.offset; at + entrySize <= dynamic.offset + dynamic.size; at += entrySize) {
        const uint8_t* entry = file.data() + at;
        const uint64_t tag = wide ? readU64(entry) : readU32(entry);
        const uint64_t value = wide ? readU64(entry + 8) : readU32(entry + 4);
        if (tag == 0) break;
        if (tag != kNeeded || value >= names.size()) continue;
        std::string name(names.substr(value, names.find('\0', value) - value));
        if (!name.starts_with("libqn")) needed.insert(name);
    }
}

// Where saves go, as the game's qnsfs.dat (word 21) chooses; the run time names the folder
// after the game's folder.
std::string saveFolderText(const fs::path& game) {
    const std::string settings = readText(game / "qnsfs.dat");
    constexpr size_t kModeOffset = 84;
    const int32_t mode = settings.size() >= kModeOffset + 4 ? readI32(settings.data() + kModeOffset) : 0;
    switch (mode) {
        case 1:
            return "Saved games are kept in ~/.local/share/QUARNE_SaveData/FOLDER/save/ (under\n"
                   "$XDG_DATA_HOME when it is set), where FOLDER is the name of this folder.\n";
        case 2:
            return "Saved games are kept in QUARNE_SaveData/FOLDER/save/ in your documents folder,\n"
                   "where FOLDER is the name of this folder.\n";
        case 3:
            return "Saved games are kept in My Games/QUARNE_SaveData/FOLDER/save/ in your documents\n"
                   "folder, where FOLDER is the name of this folder.\n";
        default:
            return "Saved games are kept in the folder save/ inside this folder, which must be\n"
                   "writable.\n";
    }
}

std::string readmeText(const PlayerFolder& folder, const std::string& launcher) {
    std::set<std::string> needed;
    addNeededLibraries(folder.output / kRunTimeName, needed);
    for (const fs::path& plugin : folder.runTime.plugins) addNeededLibraries(plugin, needed);
    std::ostringstream text;
    text << folder.title << "\n\n"
         << "To play, start \"" << launcher << "\" in this folder: double-click it, or run ./" << launcher
         << " in a\nterminal. " << launcher << ".desktop starts it from a file manager as well.\n"
         << "./" << launcher << " --fullscreen plays in full screen; ./" << launcher
         << " --help lists the other options.\n\n"
         << "The game needs these libraries, which most desktop Linux systems have:\n";
    for (const std::string& library : needed) text << "  " << library << "\n";
    text << "\n" << saveFolderText(folder.game) << "To start afresh, remove them.\n";
    return text.str();
}

// The launcher starts the run time beside it, wherever it is started from and through any
// link to it; the run time plays the folder it lies in.
std::string launcherText() {
    return "#!/bin/sh\n"
           "# Starts the game: the run time beside this script plays the data.qpf beside it.\n"
           "# Arguments are passed on to the run time (try --help).\n"
           "self=$(readlink -f -- \"$0\") || exit 1\n"
           "exec \"${self%/*}/quarne\" \"$@\"\n";
}

// Started from the folder it lies in: the desktop gives its own path as %k. The Exec line is
// quoted twice, once for the key file's escapes and once for its argument quoting.
std::string desktopText(const PlayerFolder& folder, const std::string& launcher) {
    std::string title;
    for (char c : folder.title) title += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::string text = "[Desktop Entry]\nType=Application\nName=" + title +
                       "\nExec=sh -c \"exec \\\\\"\\\\$(dirname \\\\\"\\\\$0\\\\\")/" + launcher + "\\\\\"\" %k\n";
    if (folder.files->hasIcon) text += "Icon=" + launcher + "\n";
    return text + "Terminal=false\nCategories=Game;\n";
}

}  // namespace

fs::path toolFolder() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

bool findRunTime(RunTimeFiles& runTime) {
    const fs::path beside = toolFolder();
    const fs::path installed = (beside / ".." / "lib" / "quarne").lexically_normal();
    for (const fs::path& folder : {beside, installed}) {
        std::error_code error;
        if (runTime.program.empty() && fs::is_regular_file(folder / kRunTimeName, error))
            runTime.program = folder / kRunTimeName;
        if (!runTime.plugins.empty()) continue;
        for (fs::directory_iterator list(folder, error), end; !error && list != end; list.increment(error)) {
            const std::string name = list->path().filename().string();
            if (name.starts_with("libqn") && name.ends_with(".so")) runTime.plugins.push_back(list->path());
        }
        std::sort(runTime.plugins.begin(), runTime.plugins.end());
    }
    if (runTime.program.empty() || runTime.plugins.empty()) {
        complain("cannot find the run time's %s in '%s' nor in '%s'",
                 runTime.program.empty() ? "program 'quarne'" : "plug-ins 'libqn*.so'", beside.c_str(),
                 installed.c_str());
        return false;
    }
    return true;
}

bool checkOutputFolder(const fs::path& output, std::vector<std::string>& previous) {
    std::error_code error;
    if (!fs::exists(output, error)) return true;
    if (!fs::is_directory(output, error)) {
        complain("'%s' exists and is not a folder", output.c_str());
        return false;
    }
    if (fs::is_empty(output, error)) return !error;
    std::istringstream record(readText(output / kReleaseRecordName));
    std::string line;
    if (!std::getline(record, line) || line != kReleaseRecordHeading) {
        complain("'%s' is not empty and holds no earlier release (no %s file in it): choose a new or empty folder",
                 output.c_str(), kReleaseRecordName);
        return false;
    }
    while (std::getline(record, line)) previous.push_back(line);
    return true;
}

bool writePlayerFolder(const PlayerFolder& folder, std::string& launcher) {
    launcher = launcherName(folder);
    std::vector<std::string> written = {kArchiveName};
    auto copy = [&](const fs::path& source, const std::string& name, fs::perms perms) {
        written.push_back(name);
        return copyFile(source, folder.output / name, perms);
    };
    auto write = [&](const std::string& name, const std::string& text, fs::perms perms) {
        written.push_back(name);
        return writeText(folder.output / name, text, perms);
    };
    written.push_back(kRunTimeName);
    bool ok = copyRunTime(folder.runTime.program, folder.output / kRunTimeName);
    for (const fs::path& plugin : folder.runTime.plugins)
        ok = ok && copy(plugin, plugin.filename().string(), kReadable);
    for (const std::string& file : folder.files->beside) {
        std::error_code error;
        fs::create_directories((folder.output / file).parent_path(), error);
        ok = ok && copy(folder.game / file, file, kReadable);
    }
    if (folder.files->hasIcon) ok = ok && copy(folder.game / kIconName, launcher + ".png", kReadable);
    ok = ok && write(launcher, launcherText(), kExecutable) &&
         write(launcher + ".desktop", desktopText(folder, launcher), kExecutable) &&
         write(kPlayerReadme, readmeText(folder, launcher), kReadable);
    if (!ok) return false;

    for (const std::string& name : folder.previous) {
        std::error_code error;
        const fs::path path = folder.output / name;
        if (isPlainName(name) && std::find(written.begin(), written.end(), name) == written.end() &&
            !fs::is_directory(fs::symlink_status(path, error)))
            fs::remove(path, error);
    }
    std::string record = std::string(kReleaseRecordHeading) + "\n";
    for (const std::string& name : written) record += name + "\n";
    return writeText(folder.output / kReleaseRecordName, record, kReadable);
}

}  // namespace qn::qnpack
