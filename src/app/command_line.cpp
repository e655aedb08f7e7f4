/*
 * Turns argv into a CommandLine holding the action, the launch options and an error message.
 * Arguments are read left to right. An option that takes a value consumes the next argv entry. The
 * first bare argument is the game folder, and everything after "--" goes to the game untouched.
 * The first bad argument ends parsing at once with a Fail result. Help and version only set the
 * action and parsing goes on, so a later bad option still fails and the last of the two wins. The
 * options that need --headless are checked only after the whole line is read.
 */
#include "app/command_line.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace qn {

namespace {

bool parseCount(const std::string& text, int64_t* count) {
    // Needed: strtoll on "" leaves `end` at the terminator, so an empty value would otherwise be
    // taken as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // Rejects trailing text ("12x") and negative counts ("-3"); leading blanks are skipped by
    // strtoll.
    if (*end != '\0' || value < 0) return false;
    *count = value;
    return true;
}

// Seconds, whole or with a fraction, as milliseconds; at most a day.
bool parseSeconds(const std::string& text, int64_t* milliseconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    // Written as a negated range test so that "nan", which strtod accepts, fails too; "90000"
    // fails as more than a day.
    if (*end != '\0' || !(seconds >= 0 && seconds <= 86400)) return false;
    *milliseconds = std::llround(seconds * 1000);
    return true;
}

// The run time works in the game folder, so a file named on the command line is taken from
// the folder quarne was started in now, before that changes.
std::string fromStartFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // When the path cannot be made absolute it is kept as given; otherwise "." and ".." parts are
    // removed, so "shots/../a.png" becomes "a.png" under the start folder.
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    LaunchOptions& options = result.options;
    // Marks the result as failed and returns a copy of it, so each caller can write `return
    // fail(...)`.
    auto fail = [&](const std::string& message) {
        result.action = CommandLineAction::Fail;
        result.error = message;
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Advances `i` past the value it takes, so the loop does not read the value again as an
        // argument. A value that starts with '-' is still taken, so "--frames --headless" fails as
        // a bad count.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (argument == "--") {
            // Takes every remaining argument, including ones that look like options. Leaves `i` at
            // argc, which ends the outer loop.
            for (++i; i < argc; ++i) options.gameArguments.push_back(argv[i]);
        } else if (argument == "--help" || argument == "-h") {
            result.action = CommandLineAction::ShowHelp;
        } else if (argument == "--version") {
            result.action = CommandLineAction::ShowVersion;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--virtual-clock") {
            options.virtualClock = true;
        } else if (argument == "--frames") {
            std::string text;
            if (!value(&text) || !parseCount(text, &options.frameLimit))
                return fail("--frames needs a number of frames (0 or more)");
        } else if (argument == "--screenshot") {
            if (!value(&options.screenshotPath) || options.screenshotPath.empty())
                return fail("--screenshot needs a file name");
            options.screenshotPath = fromStartFolder(options.screenshotPath);
        } else if (argument == "--scale") {
            std::string text;
            int64_t scale = 0;
            // 0 is refused here because options.scale 0 means the usual size.
            if (!value(&text) || !parseCount(text, &scale) || scale < 1 || scale > 16)
                return fail("--scale needs a whole factor from 1 to 16");
            options.scale = static_cast<int>(scale);
        } else if (argument == "--play") {
            if (!value(&options.playScript) || options.playScript.empty())
                return fail("--play needs a file of scripted input");
            options.playScript = fromStartFolder(options.playScript);
        } else if (argument == "--watchdog") {
            std::string text;
            // Whether the parse succeeds or fails, a failure returns at once.
            if (!value(&text) || !parseSeconds(text, &options.watchdogMs))
                return fail("--watchdog needs a number of seconds (0 turns the watchdog off)");
        } else if (argument == "--audio-out") {
            if (!value(&options.audioOutPath) || options.audioOutPath.empty())
                return fail("--audio-out needs a file name");
            options.audioOutPath = fromStartFolder(options.audioOutPath);
        } else if (argument == "--fullscreen") {
            options.fullScreen = true;
        } else if (argument == "--trace") {
            options.trace = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return fail("unknown option '" + argument + "'");
        } else if (options.gameDir.empty()) {
            options.gameDir = argument;
        } else {
            // A second bare argument is an error rather than replacing the first.
            return fail("only one game folder can be given (also got '" + argument + "')");
        }
    }
    // Checked after the loop, so the order does not matter: "--virtual-clock --headless" passes.
    if (options.virtualClock && !options.headless) return fail("--virtual-clock works only with --headless");
    if (!options.playScript.empty() && !options.headless) return fail("--play works only with --headless");
    if (!options.audioOutPath.empty() && !options.headless) return fail("--audio-out works only with --headless");
    return result;
}

std::string usageText() {
    return "Usage: quarne [GAMEDIR] [options] [-- GAME-ARGUMENTS...]\n"
           "Plays the compiled game in GAMEDIR (default: the folder of this program).\n"
           "\n"
           "  --headless         run without a window system (messages go to standard error)\n"
           "  --virtual-clock    with --headless: each frame takes exactly one frame period of\n"
           "                     simulated time, so runs are fast and repeatable\n"
           "  --frames N         end after N frames with exit code 0\n"
           "  --screenshot FILE  write the last picture of the game window as PNG at exit\n"
           "  --watchdog SECONDS\n"
           "                     the longest time the scripts of one frame may run without\n"
           "                     waiting (default 10; 0 turns the watchdog off); past it the\n"
           "                     script file and line are reported, and a --headless run ends\n"
           "  --scale N          show the game window at N times the game size (1 to 16)\n"
           "  --fullscreen       start in full screen, switching the monitor to the mode the\n"
           "                     game's settings choose\n"
           "  --play FILE        with --headless: press keys, click and take screenshots at\n"
           "                     given frames, one step a line: 'FRAME key Enter',\n"
           "                     'FRAME down Ctrl', 'FRAME up Ctrl', 'FRAME click X Y',\n"
           "                     'FRAME move X Y', 'FRAME shot FILE.png' (X Y in game pixels)\n"
           "  --audio-out FILE   with --headless: write the game's whole sound mix to FILE as a\n"
           "                     48 kHz 16-bit stereo WAV\n"
           "  --trace            print the engine's diagnostic lines (the system information\n"
           "                     report at start-up, file repair notes) on standard error\n"
           "  --version          print the version and exit\n"
           "  --help             print this help and exit\n"
           "\n"
           "FILE names are taken from the folder quarne is started in.\n"
           "\n"
           "Arguments after -- are the game's own (the first is its argument 1); \"/qncfg\"\n"
           "starts the engine settings program and \"/info\" shows the licences.\n"
           "\n"
           "In the game window, Ctrl+Alt+0 is the window menu's \"Restore to Default Size\":\n"
           "the game decides what it does.\n";
}

// QN_VERSION is joined to the literals at compile time, so it must expand to a string literal.
std::string versionText() { return "quarne " QN_VERSION "\n"; }

}  // namespace qn
