// qnpack: builds, lists, verifies and extracts .qpf pack archives, appends one to the run time
// so that a game ships as a single program, and makes the folder a game is released in.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/format_version.h"
#include "commands.h"
#include "console.h"

using namespace qn::qnpack;

namespace {

// Printed verbatim by --help; the option checks in main enforce which options each command
// accepts.
const char kUsage[] =
    "Usage: qnpack COMMAND ARGUMENTS...\n"
    "\n"
    "  create OUT.qpf DIR [--compress auto|always|never] [--name-prefix P] [--quiet]\n"
    "      pack every file under DIR; names are relative to DIR with '\\' separators, in\n"
    "      Shift-JIS, at most 255 bytes, ASCII letters in lower case; auto (the default) keeps\n"
    "      a file compressed only when that makes it smaller; P is put in front of every name\n"
    "      (e.g. --name-prefix qnbin/); the folder of OUT.qpf is made when missing\n"
    "  list ARCHIVE             show every file with its size and storage\n"
    "  verify ARCHIVE           check every file and its repair data; damaged files are reported\n"
    "                           with whether their repair data can mend them, and names held\n"
    "                           twice too (exit code 1 if any is found)\n"
    "  extract ARCHIVE DIR      write every file under DIR; names that are absolute or climb\n"
    "                           out with .. are refused (exit code 1 if any is refused)\n"
    "  append RUNTIME ARCHIVE OUT\n"
    "      write OUT: the run time with ARCHIVE appended, starting in packaged mode\n"
    "  qcg IN.png OUT.qcg [--method 0|1|2]\n"
    "      convert a PNG picture to the engine's .qcg format: 0 stored, 1 zlib (default),\n"
    "      2 Snappy\n"
    "  release GAMEDIR OUTDIR [--tar] [--quiet]\n"
    "      compile the game with qncom and write OUTDIR, a folder players run: the run time\n"
    "      and its plug-ins, data.qpf (the compiled files and the game's pictures and sounds,\n"
    "      never its sources), a launcher, a .desktop file and a README.txt; --tar also\n"
    "      writes OUTDIR.tar.gz. Files no script names are warned about; names the run time\n"
    "      could not find once packed are refused\n"
    "\n"
    "      -q, --quiet          print nothing but warnings and errors (create, release)\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Errors go to standard error; the exit code is 2 for a usage error and 1 for a failure.\n";

// The options a command line may carry; each command accepts some of them.
enum OptionBit : unsigned {
    // Distinct powers of two, so a command's acceptedOptions can OR them together and main can
    // test one with `&`.
    kOptionCompress = 1,
    kOptionNamePrefix = 2,
    kOptionMethod = 4,
    kOptionQuiet = 8,
    kOptionTar = 16,
};

// Collects operands in command-line order, with every option's value. `method` starts at 1, the
// zlib default that the help text gives.
struct ParsedLine {
    std::vector<std::string> operands;
    CreateOptions create;
    int method = 1;
    bool quiet = false;
    bool tar = false;
};

// operandCount is an exact count, checked before `run` is called, so each `run` may index its
// operands without bounds checks.
struct Command {
    const char* name;
    size_t operandCount;
    unsigned acceptedOptions;
    int (*run)(const ParsedLine& line);
};

const Command kCommands[] = {
    {"create", 2, kOptionCompress | kOptionNamePrefix | kOptionQuiet,
     [](const ParsedLine& line) {
         // Starts from the parsed options so that --compress and --name-prefix carry through, then
         // adds the operands and the quiet flag.
         CreateOptions options = line.create;
         options.output = line.operands[0];
         options.folder = line.operands[1];
         options.quiet = line.quiet;
         return createArchive(options);
     }},
    {"list", 1, 0, [](const ParsedLine& line) { return listArchive(line.operands[0]); }},
    {"verify", 1, 0, [](const ParsedLine& line) { return verifyArchive(line.operands[0]); }},
    {"extract", 2, 0, [](const ParsedLine& line) { return extractArchive(line.operands[0], line.operands[1]); }},
    {"append", 3, 0,
     [](const ParsedLine& line) { return appendPackage(line.operands[0], line.operands[1], line.operands[2]); }},
    {"qcg", 2, kOptionMethod,
     [](const ParsedLine& line) { return convertToQcg(line.operands[0], line.operands[1], line.method); }},
    {"release", 2, kOptionTar | kOptionQuiet,
     [](const ParsedLine& line) {
         // Builds the release options from the two operands, then the --tar and --quiet flags, in
         // that order.
         return releaseGame({line.operands[0], line.operands[1], line.tar, line.quiet});
     }},
};

struct OptionSpelling {
    const char* text;
    OptionBit bit;
    bool takesValue;
};
// -q and --quiet share one bit, so either spelling passes the same acceptance check and sets the
// same flag.
const OptionSpelling kOptions[] = {
    {"--compress", kOptionCompress, true}, {"--name-prefix", kOptionNamePrefix, true},
    {"--method", kOptionMethod, true},     {"--quiet", kOptionQuiet, false},
    {"-q", kOptionQuiet, false},           {"--tar", kOptionTar, false},
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "qnpack: %s (see qnpack --help)\n", message.c_str());
    return kExitUsage;
}

// Stores an option's value; false when the value is not one the option takes.
bool takeOption(OptionBit bit, const std::string& value, ParsedLine& line) {
    // Each case reads only the field for its bit; flags ignore `value`, which is empty for them.
    switch (bit) {
        case kOptionCompress:
            if (value == "auto")
                line.create.compression = Compression::Auto;
            else if (value == "always")
                line.create.compression = Compression::Always;
            else if (value == "never")
                line.create.compression = Compression::Never;
            else
                return false;
            return true;
        // Any text is taken as a prefix, including an empty one given as "--name-prefix=".
        case kOptionNamePrefix: line.create.namePrefix = value; return true;
        case kOptionMethod:
            // Exactly one digit from 0 to 2: "1" gives 1, while "10" and "3" are refused.
            if (value.size() != 1 || value[0] < '0' || value[0] > '2') return false;
            line.method = value[0] - '0';
            return true;
        case kOptionQuiet: line.quiet = true; return true;
        case kOptionTar: line.tar = true; return true;
    }
    // Reached only for a bit that no case above lists.
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version win wherever they appear, before the command is looked up: "qnpack
    // create x --name-prefix --help" prints the help.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("qnpack %s (archive format %d)\n", QN_VERSION, qn::kFormatVersion);
            return 0;
        }
    }
    if (argc < 2) return usageError("no command given");

    const Command* command = nullptr;
    // Command names are exact, case-sensitive matches of the first argument.
    for (const Command& candidate : kCommands) {
        if (std::strcmp(argv[1], candidate.name) == 0) command = &candidate;
    }
    if (!command) return usageError("unknown command '" + std::string(argv[1]) + "'");

    ParsedLine line;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        // Anything not starting with '-', and "-" on its own, is an operand, so a file name
        // starting with '-' is parsed as an option.
        if (argument.size() < 2 || argument[0] != '-') {
            line.operands.push_back(argument);
            continue;
        }
        // Both "--option value" and "--option=value".
        size_t equals = argument.find('=');
        // Without '=', `equals` is npos and the whole argument is the spelling.
        std::string spelling = argument.substr(0, equals);
        const OptionSpelling* option = nullptr;
        for (const OptionSpelling& candidate : kOptions) {
            if (spelling == candidate.text) option = &candidate;
        }
        // A known option that this command does not accept is refused with the same message as an
        // unknown one.
        if (!option || !(command->acceptedOptions & option->bit))
            return usageError("'" + spelling + "' is not an option of " + command->name);
        std::string value;
        if (!option->takesValue) {
            // "--quiet=yes" is refused rather than silently ignored.
            if (equals != std::string::npos) return usageError(spelling + " takes no value");
        } else if (equals != std::string::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return usageError(std::string(option->text) + " needs a value");
        if (!takeOption(option->bit, value, line))
            return usageError("'" + value + "' is not a value of " + option->text);
    }
    // Operands are counted only after options are removed: "create out.qpf dir --quiet" has
    // exactly 2.
    if (line.operands.size() != command->operandCount)
        return usageError(std::string(command->name) + " takes " + std::to_string(command->operandCount) +
                          " arguments");
    return command->run(line);
}
