// Loose files on disk, named the way the game's scripts and data name them.
//
// Game files were written on a case-insensitive file system with '\\' separators and Shift-JIS
// names: a script may ask for "BG\\Sky.PNG" when the file on disk is "bg/sky.png", and on the
// game's own machine that worked. Here a name becomes a path by turning '\\' into '/' and the
// text into UTF-8; when no file has exactly that path, each component is matched against its
// folder's listing without regard to ASCII letter case (other letters, as on the original file
// system, must match exactly).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qn {

// One folder's entries, keyed by their names with ASCII letters lower-cased.
struct FolderListing {
    std::unordered_map<std::string, std::string> byFoldedName;
    std::filesystem::file_time_type modified;  // the folder's modification time when listed
    // The folder had not changed for a while when it was listed. A file added in the same tick
    // of the file system's clock as an earlier change leaves the modification time as it was,
    // so only a settled listing can be trusted to have seen every file its time stands for.
    bool settled = false;
};

struct LooseFileState {
    // Listings read so far, by folder path as found on disk ("." for the current folder, others
    // ending in '/'). A listing is reused while its folder's modification time is unchanged and
    // it was settled; otherwise the folder is listed again, so files added later are found.
    std::unordered_map<std::string, FolderListing> folders;
    void reset() { folders.clear(); }
};

extern LooseFileState looseFiles;

// The path of the regular file (not a folder) that `name` stands for, relative to the current
// folder unless it is absolute; empty when there is none.
std::string findLooseFile(std::string_view name);
// The path of the regular file `name` stands for when it opens for reading; empty otherwise.
std::string openableLooseFile(std::string_view name);
// The path `name` stands for whether or not it exists: the components that exist resolved as
// findLooseFile does, the rest (a file or folder still to be made) kept as written.
std::string loosePathFor(std::string_view name);

}  // namespace qn
