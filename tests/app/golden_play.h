// Games played headless with a --play file that takes pictures on the way, and those pictures
// compared pixel for pixel with golden pictures (QN_UPDATE_GOLDEN=1 writes them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <span>
#include <string>

#include "picture_files.h"

// A picture taken at `frame` of a play, named after what it shows.
struct PlayShot {
    int64_t frame;
    const char* name;
};

// Writes the play file `name` in `workDir`: the steps of `script`, then a picture at each shot's
// frame, named after the shot.
inline std::filesystem::path writePlay(const std::filesystem::path& workDir, const std::string& name,
                                       const std::string& script, std::span<const PlayShot> shots) {
    const std::filesystem::path path = workDir / name;
    std::ofstream play(path);
    play << script << "\n";
    for (const PlayShot& shot : shots) play << shot.frame << " shot " << (workDir / shot.name).string() << ".png\n";
    return path;
}

// Compares the pictures taken at `shots` in `workDir` with their golden pictures, or replaces
// the golden pictures with them when QN_UPDATE_GOLDEN=1. `messages` (what the run printed) is
// shown when a picture is missing.
inline void checkGoldenPictures(const std::filesystem::path& workDir, std::span<const PlayShot> shots,
                                const std::string& messages) {
    namespace fs = std::filesystem;
    const char* update = std::getenv("QN_UPDATE_GOLDEN");
    const bool updating = update && std::string(update) == "1";
    for (const PlayShot& shot : shots) {
        const fs::path taken = workDir / (std::string(shot.name) + ".png");
        const Picture actual = readPng(taken);
        ASSERT_GT(actual.width, 0) << "no picture at frame " << shot.frame << "\n" << messages;
        if (updating) {
            fs::create_directories(goldenPath(shot.name).parent_path());
            fs::copy_file(taken, goldenPath(shot.name), fs::copy_options::overwrite_existing);
            std::cout << "wrote the golden picture " << goldenPath(shot.name) << "\n";
            continue;
        }
        const std::string different = pictureDifferences(actual, readPng(goldenPath(shot.name)));
        if (different.empty()) continue;
        // Keep the picture for a look: the work folder goes with the test.
        const fs::path kept = fs::path(testing::TempDir()) / (std::string(shot.name) + "_actual.png");
        fs::copy_file(taken, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << shot.name << " at frame " << shot.frame << ": " << different << "; the picture is kept as "
                      << kept;
    }
}
