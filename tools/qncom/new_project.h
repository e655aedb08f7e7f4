// `qncom --new`: a new project made from the starter kit, a first scene on a small library of
// scripts (text window, choices, title, save and load, settings, backlog) that plays at once.
#pragma once

#include <cstddef>
#include <string>

namespace qn::qncom {

// One file of the starter kit, built into the program (starter_files.cpp is generated from the
// folder starter/).
struct StarterFile {
    const char* path;  // relative to the project folder, '/' separators
    const unsigned char* bytes;
    size_t size;
};
extern const StarterFile kStarterFiles[];
extern const size_t kStarterFileCount;

struct NewProjectOptions {
    std::string folder;
    int width = 1280;
    int height = 720;
    std::string title = "My Game";
};

// Reads "1280x720" into the options; returns an empty string, or why the size is refused.
std::string parseProjectSize(const std::string& text, NewProjectOptions& options);

// Writes the project into `options.folder`, which must be missing or empty; a failure takes
// away whatever was written. Returns an empty string on success, otherwise what went wrong.
std::string createNewProject(const NewProjectOptions& options);

}  // namespace qn::qncom
