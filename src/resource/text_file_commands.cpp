// The file_fields, file_field_count and file_lines commands: text files read into string arrays.
#include <string>

#include "definitions/command_numbers.h"
#include "interp/command_table.h"
#include "interp/message_text.h"
#include "interp/variables.h"
#include "resource/field_scanner.h"
#include "resource/file_command_arguments.h"
#include "resource/file_commands.h"
#include "resource/file_pipeline.h"
#include "resource/script_paths.h"

namespace qn {

namespace {

using namespace file_arguments;

// The three commands name the file and the receiving variable alike.
constexpr int kFileArgument = command::file_lines::kFile;
constexpr int kResultArgument = command::file_lines::kVar;
static_assert(command::file_fields::kFile == kFileArgument && command::file_field_count::kFile == kFileArgument &&
              command::file_fields::kVar == kResultArgument && command::file_field_count::kVar == kResultArgument);

// The file named by the file argument, read through the pipeline. -1 after a report (a name
// that leaves the game's folders, or a failed read).
int readNamedFile(int slot, std::string& bytes) {
    const std::string name = commandFileName(text(kFileArgument));
    if (!staysInside(commandDefinitions.commandName(slot), name)) return -1;
    FileBuffer file;
    if (readResource(name.c_str(), file) != 0) return -1;
    bytes.assign(reinterpret_cast<const char*>(file.data), static_cast<size_t>(file.size));
    return 0;
}

int storeText(int32_t variable, int64_t element, std::string_view text) {
    return setTextElement(variable, element, text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace

int fileFieldsCommand() {
    if (decodeArguments(command::kFileFields) != 0) return -1;
    std::string bytes;
    if (readNamedFile(command::kFileFields, bytes) != 0) return -1;
    const int32_t variable = result(kResultArgument).variable;
    const std::vector<std::string> fields = readFields(bytes);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (storeText(variable, static_cast<int64_t>(i), fields[i]) != 0) return -1;
    }
    return 0;
}

int fileFieldCountCommand() {
    if (decodeArguments(command::kFileFieldCount) != 0) return -1;
    std::string bytes;
    if (readNamedFile(command::kFileFieldCount, bytes) != 0) return -1;
    const Result target = result(kResultArgument);
    return setIntElement(target.variable, target.element, countFields(bytes)) == 0 ? 0 : -1;
}

// Each line (ended by CR LF, a lone CR or a lone LF) goes into the next element with one CR
// behind it, as long as the array's first dimension reaches; then the next element receives
// what followed the last line end and the one after it an empty text.
int fileLinesCommand() {
    if (decodeArguments(command::kFileLines) != 0) return -1;
    if (given(kFileArgument) && given(kResultArgument)) {
        std::string bytes;
        if (readNamedFile(command::kFileLines, bytes) != 0) return -1;
        bytes += "\r\n";
        const int32_t variable = result(kResultArgument).variable;
        const int64_t rows = variables.isDefinedUser(variable) ? variables[variable].dims[0] : 0;
        int64_t index = 0;
        size_t lineStart = 0;
        for (size_t i = 0; i < bytes.size();) {
            if (bytes[i] != '\r' && bytes[i] != '\n') {
                ++i;
                continue;
            }
            const size_t next = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? i + 2 : i + 1;
            if (index < rows) {
                const std::string line = bytes.substr(lineStart, i - lineStart) + '\r';
                if (storeText(variable, index++, line) != 0) return -1;
            }
            lineStart = next;
            i = next;
        }
        if (storeText(variable, index, std::string_view(bytes).substr(lineStart)) != 0) return -1;
        if (storeText(variable, index + 1, "") != 0) return -1;
    }
    if (given(command::file_lines::kResetText) && value(command::file_lines::kResetText) == 1) {
        messageText.resetPending = 1;
        resetMessageText();
    }
    return 0;
}

}  // namespace qn
