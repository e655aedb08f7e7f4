// Running the qnpack tool from a test, and the small files, folders and archives the tests make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "resource/archive_format.h"

namespace qn::test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, capturing both output streams.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments);
inline ToolRun runQnpack(const std::vector<std::string>& arguments) { return runProgram(QNPACK_PATH, arguments); }
// Runs qnpack with little memory to spare, so that a run that allocates what a file merely
// claims, or holds a large file whole, fails. Sanitizer builds reserve far more address space
// than they use, so there the largest single allocation is limited instead.
ToolRun runQnpackWithin(size_t megabytes, const std::vector<std::string>& arguments);
// Runs qnpack with its output on a terminal (a pseudo-terminal); both streams end up in `out`.
ToolRun runQnpackOnTerminal(const std::vector<std::string>& arguments);

// A fresh, empty folder for one test, removed afterwards.
struct TestFolder {
    std::filesystem::path path;
    TestFolder();
    ~TestFolder();
};

// An archive written by hand, with the format helpers, whatever names and sizes it is given.
struct ArchiveFile {
    std::string name;  // Shift-JIS
    std::vector<uint8_t> bytes;
    bool compressed;
    std::optional<uint32_t> claimedPlainSize;  // written in place of the true plain size

    ArchiveFile(std::string name, std::vector<uint8_t> bytes, bool compressed = false,
                std::optional<uint32_t> claimedPlainSize = {})
        : name(std::move(name)), bytes(std::move(bytes)), compressed(compressed), claimedPlainSize(claimedPlainSize) {}
};
void writeArchive(const std::filesystem::path& path, const std::vector<ArchiveFile>& files);
// The entry table of the archive that starts `archiveStart` bytes into the file.
std::vector<archive::Entry> readEntries(const std::filesystem::path& path, uint64_t archiveStart = 0);

// An 8-bit RGBA PNG (at most 255 pixels on a side), written by hand: IHDR, IDAT, IEND.
std::vector<uint8_t> makePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
inline constexpr size_t kPngHeaderEnd = 33;  // the signature and the IHDR chunk

std::vector<uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);

}  // namespace qn::test
