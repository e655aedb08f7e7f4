/*
 * Sorts the files of a game folder into those to pack, those to keep beside the run time, and
 * those to leave out, in one walk of the folder. The same walk gathers every script, folded to
 * lower case with '/' separators, into one text. checkPackedNames turns each file to pack into its
 * archive name and refuses bad names or names that collide. warnUnreferenced then searches the
 * folded script text for each packed name, so it relies on collectGameFiles having filled that
 * text first.
 */
#include "release_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>

#include "archive_names.h"
#include "console.h"

namespace qn::qnpack {

namespace fs = std::filesystem;

namespace {

// Only ASCII letters change; UTF-8 or Shift-JIS bytes of 0x80 and above pass through as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return lowerAscii(c); });
    return lowered;
}

// Only the name's end is lowered, so the suffix must be given in lower case: ".BAK" as the
// argument would never match.
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && lowerAscii(name.substr(name.size() - suffix.size())) == suffix;
}

// Backups that editors leave beside the file: "name~", "#name#" and "name.bak" ("name.swp" is
// hidden already).
bool isEditorBackup(std::string_view name) {
    // The size check keeps a lone "#" from counting as "#name#"; "notes~" and "Notes.BAK" both
    // count.
    return name.back() == '~' || (name.size() > 1 && name.front() == '#' && name.back() == '#') ||
           endsWithIgnoringCase(name, ".bak");
}

// Films: the movie commands play only files on disk, so they stay beside the archive.
bool isMovie(std::string_view name) {
    for (const char* suffix : {".ogv", ".mpg", ".mpeg", ".avi", ".wmv", ".mp4", ".m4v", ".webm", ".mkv", ".mov"})
        if (endsWithIgnoringCase(name, suffix)) return true;
    return false;
}

bool isScript(std::string_view name) {
    return endsWithIgnoringCase(name, ".qns") || endsWithIgnoringCase(name, ".qnh");
}

// The scripts in the form names are looked for in: ASCII letters in lower case, and both
// separators ('\\' written "\\\\" inside a text, or a lone one) turned into '/'.
std::string foldedScriptText(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            folded += lowerAscii(text[i]);
            continue;
        }
        // A doubled backslash is one escaped separator inside a quoted text, so the script bytes
        // BG\\Title fold to bg/title.
        if (i + 1 < text.size() && text[i + 1] == '\\') ++i;
        folded += '/';
    }
    return folded;
}

// Bytes that continue a name, so that "bg/title" is not found inside "bg/title_dark" or
// "old/bg/title"; UTF-8 characters count as part of the name.
bool continuesName(char c) {
    // Only lower-case letters are listed, because this runs on text that is already folded.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '/' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool namedIn(const std::string& text, const std::string& name) {
    // Every occurrence is tried, each new search starting one byte on. In "bg/title_dark bg/title"
    // the first hit is followed by '_' and rejected; the second reaches the end of the text and is
    // accepted.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t after = at + name.size();
        if ((at == 0 || !continuesName(text[at - 1])) && (after == text.size() || !continuesName(text[after])))
            return true;
    }
    return false;
}

}  // namespace

bool collectGameFiles(const fs::path& game, const fs::path& output, GameFiles& files) {
    std::error_code error;
    if (!fs::is_directory(game, error)) {
        complain("'%s' is not a folder", game.c_str());
        return false;
    }
    // An output folder inside the game must not be released with it the next time.
    const fs::path outputPlace = fs::weakly_canonical(output, error);
    // The .tar.gz that the release writes beside the output folder, compared by its canonical path
    // like the folder itself.
    const fs::path tarPlace = outputPlace.string() + ".tar.gz";
    fs::recursive_directory_iterator walk(game, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        const fs::path& path = walk->path();
        const std::string name = path.filename().string();
        const bool topLevel = walk.depth() == 0;
        std::error_code unreadable;
        // Hidden folders at any depth, qnbin at the top level in any case, save at the top level
        // in exactly that case, and the output folder are all passed over without being entered.
        if (walk->is_directory(unreadable)) {
            if (name.front() == '.' || (topLevel && (lowerAscii(name) == "qnbin" || name == "save")) ||
                fs::weakly_canonical(path, unreadable) == outputPlace)
                walk.disable_recursion_pending();
            continue;
        }
        // Entries that cannot be examined (a dangling link) are not files to release.
        if (!walk->is_regular_file(unreadable) || name.front() == '.' || isEditorBackup(name) ||
            fs::weakly_canonical(path, unreadable) == tarPlace)
            continue;
        const std::string relative = path.lexically_relative(game).generic_string();
        // Scripts are never packed. The newline after each one keeps a name at the end of one
        // script from running into the next script's first bytes, since '\n' does not continue a
        // name.
        if (isScript(name)) {
            std::ifstream in(path, std::ios::binary);
            files.scriptText += foldedScriptText(std::string(std::istreambuf_iterator<char>(in), {}));
            files.scriptText += '\n';
            continue;
        }
        if (topLevel && name == "qnproject.ini") continue;
        // qncfg.dat and qnsfs.dat are kept beside the run time only from the top level; films are
        // kept there from any depth.
        if ((topLevel && (name == "qncfg.dat" || name == "qnsfs.dat")) || isMovie(name)) {
            files.beside.push_back(relative);
            continue;
        }
        // The icon is only flagged; it goes into neither packed nor beside.
        if (topLevel && name == kIconName) {
            files.hasIcon = true;
            continue;
        }
        files.packed.push_back(relative);
    }
    if (error) {
        complain("cannot read the folder '%s': %s", game.c_str(), error.message().c_str());
        return false;
    }
    // Sorting by byte value gives packed one fixed order, whatever order the walk produced.
    std::sort(files.packed.begin(), files.packed.end());
    return true;
}

bool checkPackedNames(const std::vector<std::string>& packed) {
    bool refused = false;
    // The pointers into packed stay valid, because the vector is not changed here. The first file
    // under a name is kept, and each later one is reported against it.
    std::map<std::string, const std::string*> stored;  // archive name -> the file stored under it
    for (const std::string& file : packed) {
        std::string why;
        std::string name;
        // These two cases are refused with reasons of their own before archiveNameOf is asked.
        if (file.find('\\') != std::string::npos)
            why = "holds '\\', which the run time reads as a folder separator";
        else if (file.front() == ':')
            why = "starts with ':', which the run time drops from the names it is given";
        else
            name = archiveNameOf(file, why);
        if (name.empty()) {
            complain("cannot release '%s': its name %s", file.c_str(), why.c_str());
            refused = true;
            continue;
        }
        auto [place, added] = stored.emplace(name, &file);
        if (!added) {
            complain("cannot release '%s' and '%s': both would be stored as '%s', and the run time could find only one",
                     place->second->c_str(), file.c_str(), displayName(name).c_str());
            refused = true;
        }
    }
    return !refused;
}

void warnUnreferenced(const GameFiles& files, const std::vector<std::string>& triedSuffixes) {
    for (const std::string& file : files.packed) {
        // Lowered to match the script text, which collectGameFiles folded to lower case.
        const std::string name = lowerAscii(file);
        bool named = namedIn(files.scriptText, name);
        // Each tried suffix that ends the name lets the bare name count as well: with ".png"
        // tried, "bg/title.png" is found through a script that names "bg/title". The suffixes are
        // compared as given.
        for (const std::string& suffix : triedSuffixes) {
            if (!named && name.ends_with(suffix))
                named = namedIn(files.scriptText, name.substr(0, name.size() - suffix.size()));
        }
        if (!named) complain("warning: no script names '%s'; it is packed all the same", file.c_str());
    }
}

}  // namespace qn::qnpack
