// Whole-file reads, and outputs that appear under their final name only once complete, so
// that a failed or interrupted run never leaves a half-written archive behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace qn::qnpack {

// False, after saying why, when the file cannot be read or is 4 GiB or larger (the formats
// keep sizes in 32 bits).
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// Written to "<final>.tmp<pid>" beside the final name and renamed over it by commit(); removed
// again when the run gives up before that.
struct PendingOutput {
    std::string finalPath;
    std::string temporaryPath;
    std::FILE* file = nullptr;
    bool failed = false;

    explicit PendingOutput(const std::string& path);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool isOpen() const { return file != nullptr; }
    void write(std::span<const uint8_t> bytes);
    void writeAt(uint64_t position, std::span<const uint8_t> bytes);
    uint64_t position() const;
    // Closes and renames; false, after saying why, when any write failed.
    bool commit();
};

}  // namespace qn::qnpack
