// The file_get command: whether a file exists, its size, or the program associated with it.
#include <glob.h>

#include <string>

#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "interp/command_table.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/file_command_arguments.h"
#include "resource/file_commands.h"
#include "resource/file_pipeline.h"
#include "resource/loose_files.h"
#include "resource/script_paths.h"

namespace qn {

namespace {

using namespace file_arguments;

// The name arguments, the last given one winning; kind k is named by kNameArguments[k - 1].
enum NameKind { kDiskPath = 1, kResourceName = 2, kImageName = 3, kSoundName = 4 };
constexpr int kNameArguments[] = {command::file_get::kDiskPath, command::file_get::kResource, command::file_get::kImage,
                                  command::file_get::kSound};
// The media look-up for each kind of name: an exact name, an image, a sound.
constexpr int kProbeKinds[] = {0, 0, 9, 0, 1};

// The pattern matching `path` without regard to ASCII letter case: each letter becomes "[aA]".
std::string anyCasePattern(const std::string& path) {
    std::string pattern;
    for (char c : path) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != c)
            pattern += std::string{'[', c, upper, ']'};
        else
            pattern += c;
    }
    return pattern;
}

// Whether the first thing the path matches (it may hold the wildcards '*' and '?') is a folder.
bool firstMatchIsFolder(const std::string& path) {
    if (path.find_first_of("*?") == std::string::npos) return isDirectory(path);
    glob_t matches{};
    const bool folder = glob(anyCasePattern(path).c_str(), GLOB_NOESCAPE, nullptr, &matches) == 0 &&
                        matches.gl_pathc > 0 && isDirectory(matches.gl_pathv[0]);
    globfree(&matches);
    return folder;
}

// The program's path as a string result; a numeric result gets 0 when there is no text to give.
int storeProgram(const Result& target, int kind, const std::string& name) {
    if (kind == kDiskPath) {
        const bool textResult = target.variable < variables.count && variables[target.variable].type == kTypeText;
        return textResult ? setTextElement(target.variable, target.element, "", 0)
                          : setIntElement(target.variable, target.element, 0);
    }
    std::string program = utf8ToSjis(associatedProgram(diskPathOf(name)));
    if (!program.empty() && program.back() == ' ') program.pop_back();
    return setTextElement(target.variable, target.element, program.data(), static_cast<uint32_t>(program.size()));
}

int testFile(const Result& target, int kind, const std::string& name) {
    const char* command = commandDefinitions.commandName(command::kFileGet);
    if (kind != kDiskPath && !staysInside(command, name)) return -1;
    if (given(command::file_get::kExists)) {
        bool exists;
        if (kind == kDiskPath) {
            exists = firstMatchIsFolder(diskPathOf(name));
        } else {
            std::string found;
            uint8_t type = 0;
            const int probed = findMediaFile(name.c_str(), kProbeKinds[kind], found, type);
            if (probed < 0) return -1;
            exists = probed == 0;
        }
        return setIntElement(target.variable, target.element, exists ? 1 : 0);
    }
    if (given(command::file_get::kSize)) {
        const std::string path = kind == kResourceName ? findLooseFile(name) : std::string{};
        const int64_t size = path.empty() ? 0 : static_cast<int64_t>(fileSize(path));
        return setIntElement(target.variable, target.element, size);
    }
    if (given(command::file_get::kProgram)) return storeProgram(target, kind, name);
    return 0;
}

}  // namespace

int fileGetCommand() {
    if (decodeArguments(command::kFileGet) != 0) return -1;
    int kind = 0;
    for (int k = 0; k < static_cast<int>(std::size(kNameArguments)); ++k) {
        if (given(kNameArguments[k])) kind = k + 1;
    }
    if (kind == 0) return 0;
    const std::string name = commandFileName(text(kNameArguments[kind - 1]));
    return testFile(result(command::file_get::kVar), kind, name) == 0 ? 0 : -1;
}

}  // namespace qn
