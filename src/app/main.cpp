// quarne: plays a compiled game.
#include <cstdio>
#include <filesystem>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/process_entry.h"
#include "app/scripted_play.h"
#include "base/exit_codes.h"
#include "base/text_encoding.h"
#include "base/trace.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// `--trace`: the engine's diagnostic lines are Shift-JIS; the terminal reads UTF-8.
void traceToStandardError(const std::string& line) {
    std::fprintf(stderr, "trace: %s\n", qn::sjisToUtf8(line).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Help and version print to standard output and end with 0 without starting the engine; a
    // parse failure prints the error and the usage and ends with kExitUsage.
    qn::CommandLine commandLine = qn::parseCommandLine(argc, argv);
    switch (commandLine.action) {
        case qn::CommandLineAction::ShowHelp: std::fputs(qn::usageText().c_str(), stdout); return 0;
        case qn::CommandLineAction::ShowVersion: std::fputs(qn::versionText().c_str(), stdout); return 0;
        case qn::CommandLineAction::Fail:
            std::fprintf(stderr, "quarne: %s\n%s", commandLine.error.c_str(), qn::usageText().c_str());
            return qn::kExitUsage;
        case qn::CommandLineAction::Run: break;
    }

    qn::catchInterruptSignals();
    qn::LaunchOptions& options = commandLine.options;
    if (!options.gameDir.empty()) {
        std::error_code error;
        // The game folder is made absolute and normalised here, before runProcess changes into it,
        // so a relative name still means the folder quarne was started in.
        std::filesystem::path folder = std::filesystem::absolute(options.gameDir, error);
        if (error || !std::filesystem::is_directory(folder, error)) {
            std::fprintf(stderr, "quarne: the game folder %s does not exist\n", options.gameDir.c_str());
            return qn::kExitUsage;
        }
        options.gameDir = folder.lexically_normal().string();
    }

    if (options.headless) {
        auto headless = std::make_unique<qn::HeadlessBackend>(options.virtualClock);
        std::string why;
        // Audio recording exists only for headless runs; a path that cannot be written ends the
        // run with kExitUsage before any backend is installed.
        if (!options.audioOutPath.empty() && !headless->recordAudio(options.audioOutPath, &why)) {
            std::fprintf(stderr, "quarne: cannot write the sound to %s: %s\n", options.audioOutPath.c_str(),
                         why.c_str());
            return qn::kExitUsage;
        }
        qn::installBackend(std::move(headless));
    } else {
        std::string error;
        std::unique_ptr<qn::Backend> sdl = qn::makeSdlBackend(&error);
        if (!sdl) {
            std::fprintf(stderr, "quarne: cannot open a window (%s); use --headless to run without one\n",
                         error.c_str());
            return qn::kExitStartFailed;
        }
        qn::installBackend(std::move(sdl));
    }
    // The play script is read after the backend is installed but before the working folder
    // changes, so its shot names resolve against the starting folder.
    if (!options.playScript.empty()) {
        std::string error;
        if (!qn::loadPlayScript(options.playScript, &qn::playSteps, &error)) {
            std::fprintf(stderr, "quarne: %s\n", error.c_str());
            return qn::kExitUsage;
        }
    }
    if (options.trace) qn::trace.sink = traceToStandardError;
    // runProcess reads the options from app.options, so they are moved there only after every
    // check above has passed.
    qn::app.options = std::move(options);
    const int exitCode = qn::runProcess();
    // The backend is dropped once the run has ended, before main returns the exit code.
    qn::installBackend(nullptr);
    return exitCode;
}
