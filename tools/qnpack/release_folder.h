// The folder a released game is given to players in: the run time and its plug-ins, data.qpf,
// a launcher named after the game, a .desktop file, a README.txt, and a record of what qnpack
// wrote there, so that the next release may replace it without touching anything else.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "release_files.h"

namespace qn::qnpack {

inline constexpr const char* kArchiveName = "data.qpf";
// A folder holding this file, with kReleaseRecordHeading as its first line, is a release that
// qnpack made; the other lines name the files it wrote there.
inline constexpr const char* kReleaseRecordName = ".qnrelease";
inline constexpr const char* kReleaseRecordHeading = "qnpack release";

struct RunTimeFiles {
    std::filesystem::path program;               // quarne
    std::vector<std::filesystem::path> plugins;  // libqn*.so
};

// The folder qnpack runs from (the run time and qncom are looked for there first).
std::filesystem::path toolFolder();

// quarne and the plug-ins, beside qnpack (a build) or in ../lib/quarne/ (an installed qnpack).
// False, after saying where it looked, when either is missing.
bool findRunTime(RunTimeFiles& runTime);

// Accepts `output` when it is missing (packing makes it), empty, or a previous release, whose
// files are named in `previous`. False, after saying why, when it holds anything else.
bool checkOutputFolder(const std::filesystem::path& output, std::vector<std::string>& previous);

struct PlayerFolder {
    std::filesystem::path output;
    std::filesystem::path game;
    std::string title;  // UTF-8
    RunTimeFiles runTime;
    const GameFiles* files = nullptr;
    std::vector<std::string> previous;  // what the release this one replaces wrote
};

// Writes everything but data.qpf (already in place), then removes what the previous release
// wrote and this one did not. Gives the launcher's name in `launcher`. False, after saying why,
// when a file cannot be written.
bool writePlayerFolder(const PlayerFolder& folder, std::string& launcher);

}  // namespace qn::qnpack
