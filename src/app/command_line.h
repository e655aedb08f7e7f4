// `quarne [GAMEDIR] [--headless] [--virtual-clock] [--frames N] [--screenshot FILE]
//         [--watchdog SECONDS] [--scale N] [--fullscreen] [--play FILE] [--trace] [--version]
//         [--help]
//         [-- GAMEARGS...]`
// Files named by the options are made absolute here, from the folder quarne was started in.
#pragma once

#include <string>

#include "app/app_state.h"

namespace qn {

enum class CommandLineAction { Run, ShowHelp, ShowVersion, Fail };

struct CommandLine {
    CommandLineAction action = CommandLineAction::Run;
    LaunchOptions options;
    std::string error;  // why parsing failed
};

CommandLine parseCommandLine(int argc, const char* const* argv);
std::string usageText();
std::string versionText();

}  // namespace qn
