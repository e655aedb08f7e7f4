#include "resource/loose_files.h"

#include <chrono>
#include <system_error>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "platform/platform.h"

namespace qn {

LooseFileState looseFiles;

namespace fs = std::filesystem;

namespace {

// Coarse enough for every file system a game may sit on: FAT keeps modification times in
// two-second steps, others in clock ticks of a few milliseconds.
constexpr auto kSettleTime = std::chrono::seconds(2);

std::string foldAsciiCase(std::string_view utf8) {
    std::string folded(utf8);
    // UTF-8 continuation and lead bytes are all 0x80 and above, so a byte-wise fold touches only
    // ASCII letters.
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return folded;
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The listing of `folder` ("." or a path ending in '/'), read again when the cached one may
// miss files; null when the folder cannot be read.
const FolderListing* listingOf(const std::string& folder) {
    std::error_code error;
    const auto listedAt = fs::file_time_type::clock::now();
    const auto modified = fs::last_write_time(folder, error);
    if (error) return nullptr;
    auto cached = looseFiles.folders.find(folder);
    if (cached != looseFiles.folders.end() && cached->second.settled && cached->second.modified == modified) {
        return &cached->second;
    }

    FolderListing listing;
    listing.modified = modified;
    listing.settled = modified + kSettleTime <= listedAt;
    fs::directory_iterator entries(folder, error);
    if (error) return nullptr;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        auto [slot, added] = listing.byFoldedName.try_emplace(foldAsciiCase(name), name);
        // Names differing only in case can coexist here; the byte-wise smallest answers for all
        // of them, so the choice does not depend on the order the folder is read in.
        if (!added && name < slot->second) slot->second = std::move(name);
    }
    if (error) return nullptr;
    return &(looseFiles.folders[folder] = std::move(listing));
}

// The name in `folder` ("" for the current one) that `component` stands for; null when none.
const std::string* matchInFolder(const std::string& folder, std::string_view component) {
    const FolderListing* listing = listingOf(folder.empty() ? "." : folder);
    if (!listing) return nullptr;
    auto match = listing->byFoldedName.find(foldAsciiCase(component));
    return match == listing->byFoldedName.end() ? nullptr : &match->second;
}

// `path` (UTF-8, '/' separators) with each component that does not exist as written matched
// against its folder's listing without regard to ASCII case. Without `keepMissing` a component
// that matches nothing gives an empty result; with it, that component and those after it are
// kept as written (the path of something not made yet).
std::string resolveComponents(const std::string& path, bool keepMissing) {
    std::string resolved;
    size_t start = 0;
    if (!path.empty() && path.front() == '/') {
        resolved += '/';
        start = 1;
    }
    bool missing = false;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        const bool slashFollows = end != std::string::npos;
        if (!slashFollows) end = path.size();
        const std::string_view component(path.data() + start, end - start);
        if (component.empty() || component == ".") {
            // "a//b" and "a/./b" name the folder they are in.
        } else if (component == "..") {
            resolved += "../";
        } else {
            const std::string* match = missing ? nullptr : matchInFolder(resolved, component);
            if (!match) {
                if (!keepMissing) return {};
                missing = true;
            }
            resolved += match ? std::string_view(*match) : component;
            if (slashFollows) resolved += '/';
        }
        if (!slashFollows) break;
        start = end + 1;
    }
    return resolved;
}

std::string utf8PathOf(std::string_view name) {
    std::string sjis(name);
    replaceChar(sjis, '\\', '/');
    return sjisToUtf8(sjis);
}

}  // namespace

std::string findLooseFile(std::string_view name) {
    const std::string path = utf8PathOf(name);
    if (isRegularFile(path)) return path;
    const std::string resolved = resolveComponents(path, false);
    return !resolved.empty() && isRegularFile(resolved) ? resolved : std::string{};
}

std::string openableLooseFile(std::string_view name) {
    std::string path = findLooseFile(name);
    if (path.empty()) return path;
    std::FILE* file = openRegularFile(path);
    if (!file) return std::string();
    std::fclose(file);
    return path;
}

std::string loosePathFor(std::string_view name) {
    const std::string path = utf8PathOf(name);
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) return path;
    return resolveComponents(path, true);
}

}  // namespace qn
