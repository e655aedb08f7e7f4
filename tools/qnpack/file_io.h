// Files read piece by piece, and outputs that appear under their final name only once
// complete, so that a failed or interrupted run never leaves a half-written file behind.
// Nothing here holds a whole input in memory: packed files may be larger than the memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qn::qnpack {

// The size of the pieces that inputs are read and written in.
inline constexpr size_t kPieceSize = 1 << 20;

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False, after saying why, when the file cannot be opened.
    bool open(const std::string& path);
    uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }
    // Reads exactly `into.size()` bytes from `position`; false, after saying why, when the file
    // cannot be read or ends before.
    bool readAt(uint64_t position, std::span<uint8_t> into);
    // Hands `length` bytes from `position` to `take` in pieces of at most kPieceSize, until
    // `take` returns false. False, after saying why, only when the file cannot be read.
    bool forEachPiece(uint64_t position, uint64_t length, const std::function<bool(std::span<const uint8_t>)>& take);

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t size_ = 0;
};

// Written to "<final>.tmp<pid>" beside the final name and renamed over it by commit(); removed
// again when the run gives up before that. The folder is created when missing, and temporary
// files that an interrupted run (a process no longer alive) left there are removed first.
struct PendingOutput {
    std::string finalPath;
    std::string temporaryPath;
    std::FILE* file = nullptr;
    bool failed = false;
    int writeError = 0;  // errno of the first failed write

    explicit PendingOutput(const std::string& path);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool isOpen() const { return file != nullptr; }
    void write(std::span<const uint8_t> bytes);
    void writeAt(uint64_t position, std::span<const uint8_t> bytes);
    uint64_t position() const;
    // Reads back what was written at `position`; the next write continues where writing was.
    bool readAt(uint64_t position, std::span<uint8_t> into);
    // Drops everything from `position` on; writing continues there.
    void truncate(uint64_t position);
    // Closes and renames; false, after saying why, when any write failed.
    bool commit();
};

}  // namespace qn::qnpack
