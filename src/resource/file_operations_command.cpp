// The file command: the file operations, each when its argument is given, in a fixed order: cache the
// file, save a layer's picture to it, make a folder, copy, delete, start.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "interp/command_table.h"
#include "platform/platform.h"
#include "resource/file_command_arguments.h"
#include "resource/file_commands.h"
#include "resource/memory_cache.h"
#include "resource/script_paths.h"

namespace qn {

// While saveNodePicture is null, savePicture does nothing and still reports success.
FileCommandHooks fileCommandHooks;

namespace {

using namespace file_arguments;
namespace file = command::file;

// Probe kinds passed to cacheMediaFile: 0 searches image suffixes, 1 sound suffixes.
constexpr int kProbeImage = 0;
constexpr int kProbeSound = 1;

const char* commandName() { return commandDefinitions.commandName(command::kFile); }

std::string fileName() { return commandFileName(text(file::kFile)); }

// Each format's suffix and the range and default of its setting.
struct FormatRule {
    PictureFormat format;
    const char* suffix;
    int minimum;
    int maximum;
    int fallback;
};
// Ordered by PictureFormat value, so format n uses entry n-1.
constexpr FormatRule kFormatRules[] = {
    {PictureFormat::Bmp, ".bmp", 0, 0, 0},
    {PictureFormat::Png, ".png", 0, 9, 5},
    {PictureFormat::Jpeg, ".jpg", 1, 100, 90},
    {PictureFormat::Webp, ".webp", 0, 101, 90},
};

// The image cache runs before the sound cache. A group outside 1..4 skips that request, groups
// 1..4 become cache groups 0..3, and a failure in either stops the whole command.
int cacheFile() {
    const struct {
        int argument;
        int kind;
    } requests[] = {{file::kImageCache, kProbeImage}, {file::kSoundCache, kProbeSound}};
    for (const auto& request : requests) {
        if (!given(request.argument)) continue;
        const int64_t group = value(request.argument);
        if (group < 1 || group > 4) continue;
        if (cacheMediaFile(static_cast<int>(group - 1), fileName().c_str(), request.kind) != 0) return -1;
    }
    return 0;
}

int savePicture() {
    const int64_t format = given(file::kFormat) ? value(file::kFormat) : 2;
    // An absent or out-of-range format falls back to PNG: format 7 saves a PNG with setting 5.
    const FormatRule& rule = kFormatRules[format >= 1 && format <= 4 ? format - 1 : 1];
    const int64_t setting = given(file::kQuality) ? value(file::kQuality) : rule.fallback;
    std::string name = fileName();
    // "shot" becomes "shot.png" with the default format; a name already ending in the suffix is
    // kept.
    if (!name.ends_with(rule.suffix)) name += rule.suffix;
    const std::string path = confinedPathOf(commandName(), name);
    // An empty path means confinedPathOf refused the name; -1 stops the command.
    if (path.empty()) return -1;
    if (!fileCommandHooks.saveNodePicture) return 0;
    return fileCommandHooks.saveNodePicture(file::kPath, file::kNumber, path, rule.format,
                                            static_cast<int>(std::clamp<int64_t>(setting, rule.minimum, rule.maximum)));
}

int makeFolder() {
    std::string name = commandFileName(text(file::kFolder));
    if (!name.ends_with('\\')) name += '\\';
    const std::string path = confinedPathOf(commandName(), name);
    if (path.empty()) return -1;
    // mkdir's result is ignored, so an existing folder or a failed creation still returns 0.
    mkdir(path.c_str(), 0755);
    return 0;
}

int copyFile() {
    const std::string from = confinedPathOf(commandName(), fileName());
    // The target is resolved only when the source was accepted; either one refused gives an empty
    // target and -1.
    const std::string to =
        from.empty() ? std::string{} : confinedPathOf(commandName(), commandFileName(text(file::kToFile)));
    if (to.empty()) return -1;
    std::error_code error;
    // Any copy error is caught in error and dropped; an existing target is overwritten.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return 0;
}

int deleteFile() {
    const std::string path = confinedPathOf(commandName(), fileName());
    if (path.empty()) return -1;
    // unlink's result is ignored. The folder is removed only after the file, and rmdir removes
    // only an empty folder.
    unlink(path.c_str());
    if (given(file::kFolder)) {
        const std::string folder = confinedPathOf(commandName(), commandFileName(text(file::kFolder)));
        if (folder.empty()) return -1;
        rmdir(folder.c_str());
    }
    return 0;
}

// What the game names is started wherever it is: a program or document of the player's, or a
// web address (handed over as written).
int startFile(bool wait) {
    const std::string_view name = text(file::kFile);
    // A text with "://" is handed on converted but unconfined; any other name goes through
    // diskPathOf, not confinedPathOf.
    const std::string target = name.find("://") != std::string_view::npos ? sjisToUtf8(name) : diskPathOf(fileName());
    openWithProgram(target, given(file::kParameters) ? sjisToUtf8(text(file::kParameters)) : std::string{}, wait);
    return 0;
}

}  // namespace

int fileCommand() {
    if (decodeArguments(command::kFile) != 0) return -1;
    const bool hasFile = given(file::kFile);
    // Each step runs only when its arguments are given, and a step returning -1 skips all later
    // steps. The start step's result is never checked, and given a run-and-wait argument it waits.
    if (hasFile && cacheFile() != 0) return -1;
    if (hasFile && given(file::kPath) && savePicture() != 0) return -1;
    if (given(file::kFolder) && given(file::kMakeFolder) && makeFolder() != 0) return -1;
    if (hasFile && given(file::kToFile) && given(file::kCopy) && copyFile() != 0) return -1;
    if (hasFile && given(file::kDelete) && deleteFile() != 0) return -1;
    if (hasFile && (given(file::kRunWait) || given(file::kRun))) startFile(given(file::kRunWait));
    return 0;
}

}  // namespace qn
