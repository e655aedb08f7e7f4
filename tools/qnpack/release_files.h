// Which files of a game folder a released game carries, and the checks they pass first: names
// the run time could not find once packed are refused, files no script names are warned about.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qn::qnpack {

// The game's icon, when it has one: kept beside the run time for the desktop, not packed.
inline constexpr const char* kIconName = "icon.png";

struct GameFiles {
    // Paths relative to the game folder (UTF-8, '/' separators), in walk order.
    std::vector<std::string> packed;  // pictures, sounds and other files the scripts read
    // Files the run time reads from disk, beside itself: qncfg.dat, qnsfs.dat and the films.
    std::vector<std::string> beside;
    bool hasIcon = false;
    std::string scriptText;  // every script and header, for the reference check
};

// Walks `game`, leaving out what a player does not need: script sources and headers, the
// project file, compiled files of qnbin/, saves of save/, hidden files and folders, editor
// backups, and the folder `output` when it lies inside the game. False, after saying why, when
// the folder cannot be read.
bool collectGameFiles(const std::filesystem::path& game, const std::filesystem::path& output, GameFiles& files);

// Refuses, naming each file and the reason, names that Shift-JIS cannot hold, that are too
// long, that the run time would read differently ('\\' inside a name, a leading ':') or that
// meet another once stored in lower case. False when any is refused.
bool checkPackedNames(const std::vector<std::string>& packed);

// Warns about each packed file whose name appears in no script. A name without its suffix counts
// for the suffixes the run time tries on such a name (`triedSuffixes`, such as ".png", from the
// game's configured orders); other files count only when named with it. Names are compared
// without regard to ASCII case, with '\\' and '/' alike.
void warnUnreferenced(const GameFiles& files, const std::vector<std::string>& triedSuffixes);

}  // namespace qn::qnpack
