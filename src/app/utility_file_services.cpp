// System utility services on files and folders: a game file copied out to disk, a one-line text
// file, the folder listing that scripts read through system variables, the current folder and
// the free space of a disk.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/app_state.h"
#include "app/system_utility_command.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/system_variables.h"
#include "platform/platform.h"
#include "resource/file_pipeline.h"
#include "resource/loose_files.h"
#include "resource/script_paths.h"

namespace qn {

namespace {

constexpr int32_t kListingEntry = 14;
constexpr int32_t kListingCount = 15;
constexpr size_t kListingLimit = 8192;

const char* commandName() { return commandDefinitions.commandName(command::kSystemUtility); }

// A script's path with its separators made '\\', in its own letter case.
std::string scriptPath(std::string_view text) {
    std::string path(text);
    replaceChar(path, '/', '\\');
    return path;
}

bool writeFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// 12: a file of the game, wherever the pipeline finds it, written out to a disk file.
int copyResourceOut(const UtilityCall& call) {
    const std::string name = commandFileName(call.text1);
    if (!staysInside(commandName(), name)) return -1;
    FileBuffer file;
    if (readResource(name.c_str(), file) != 0) return -1;
    const std::string target = confinedPathOf(commandName(), commandFileName(call.text2));
    if (target.empty()) return -1;
    writeFile(target, {reinterpret_cast<const char*>(file.data), static_cast<size_t>(file.size)});
    return 0;
}

// 15: a new file holding one line.
int writeLineFile(const UtilityCall& call) {
    const std::string path = confinedPathOf(commandName(), commandFileName(call.text1));
    if (path.empty()) return -1;
    writeFile(path, std::string(call.text2) + "\r\n");
    return 0;
}

bool endsWithSuffix(const std::string& name, std::string_view suffix) {
    if (name.size() <= suffix.size() || name[name.size() - suffix.size() - 1] != '.') return false;
    return equalIgnoringAsciiCase(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

// 21: the folder's files (those ending in "." and the suffix text2, when one is given) and, when
// value1 is non-zero, its folders with '/' appended, in name order. The game's files were named
// on a file system that ignores letter case, so the suffix does too.
int listFolder(const UtilityCall& call) {
    systemUtility.listing.clear();
    systemVariables.storedIntegers[kListingCount] = 0;
    const std::string folder = scriptPath(call.text1);
    if (!staysInside(commandName(), folder)) return -1;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(diskPathOf(folder), error)) {
        std::string name = utf8ToSjis(entry.path().filename().string());
        if (entry.is_directory(error)) {
            if (call.value1 != 0) names.push_back(name + '/');
        } else if (call.text2.empty() || endsWithSuffix(name, call.text2)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    if (names.size() > kListingLimit) {
        names.resize(kListingLimit);
        showMessage("", utf8ToSjis("リストが %d 個に達しました. 取得を中断します。").c_str(),
                    static_cast<int>(kListingLimit));
    }
    systemUtility.listing = std::move(names);
    systemVariables.storedIntegers[kListingCount] = static_cast<int64_t>(systemUtility.listing.size());
    return 0;
}

uint32_t readListing(int32_t, int64_t index, char* out) {
    const std::vector<std::string>& listing = systemUtility.listing;
    if (index < 0 || static_cast<uint64_t>(index) >= listing.size()) {
        reportScriptError(ErrorCode::IndexOutOfRange, Severity::Stop);
        out[0] = '\0';
        return 0;
    }
    const std::string& name = listing[static_cast<size_t>(index)];
    const size_t length = std::min<size_t>(name.size(), kMaxTextLength);
    name.copy(out, length);
    out[length] = '\0';
    return static_cast<uint32_t>(length);
}

// 32: the current folder, which relative names start from. The loose files' listing of the old
// one no longer applies.
int changeFolder(const UtilityCall& call) {
    const std::string folder = scriptPath(call.text1);
    if (!staysInside(commandName(), folder)) return -1;
    if (changeDirectory(diskPathOf(folder))) looseFiles.reset();
    return 0;
}

// 34: the bytes free for the player on the disk that holds the folder text1 names (or would
// hold it: the nearest folder above that exists). A Windows drive ("C:\") names no folder here;
// the game folder's disk stands for it.
int freeSpace(const UtilityCall& call) {
    const std::string_view text = call.text1;
    const bool drive = text.empty() || (text.size() >= 2 && text[1] == ':');
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(drive ? app.exeDir : diskPathOf(scriptPath(text)), error);
    uint64_t bytes = 0;
    while (!freeDiskBytes(folder.string(), &bytes) && folder.has_relative_path()) folder = folder.parent_path();
    return call.storeInt(static_cast<int64_t>(bytes));
}

constexpr UtilityEntry kFileServices[] = {
    {12, copyResourceOut}, {15, writeLineFile}, {21, listFolder}, {32, changeFolder}, {34, freeSpace},
};

}  // namespace

void installListingVariable() { systemVariables.entries[kListingEntry].readText = readListing; }

std::span<const UtilityEntry> fileUtilityServices() { return kFileServices; }

}  // namespace qn
