/*
 * Reads inputs through a stdio stream at explicit positions, and writes outputs to a temporary
 * file named after the final path and this process's id. PendingOutput's constructor creates the
 * missing folder, removes temporaries left by dead processes, then opens its own file for both
 * writing and reading back. Every write error is recorded in `failed`, with the first errno in
 * writeError, instead of stopping the caller. commit closes the file and renames it over the final
 * name. The destructor deletes the temporary file whenever commit was not reached or did not
 * succeed.
 */
#include "file_io.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console.h"

namespace qn::qnpack {

namespace fs = std::filesystem;

namespace {

// The stdio buffer that the constructor installs with setvbuf on each output.
constexpr size_t kWriteBuffer = 1 << 20;
constexpr std::string_view kTemporaryMark = ".tmp";

// A run that was killed (kill -9, a power cut) leaves its "<final>.tmp<pid>" behind, possibly
// hundreds of megabytes. One whose process no longer exists is removed; one of a live process
// may be another run writing the same output, and stays.
void removeStaleTemporaries(const fs::path& finalPath) {
    // For "out.qpf" the prefix is "out.qpf.tmp", which matches files such as "out.qpf.tmp4321".
    const std::string prefix = finalPath.filename().string() + std::string(kTemporaryMark);
    // A bare file name has an empty parent, which stands for the current folder.
    fs::path folder = finalPath.parent_path().empty() ? fs::path(".") : finalPath.parent_path();
    std::error_code error;
    // A folder that cannot be listed, or a failure partway through, simply ends the cleanup.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        const bool number = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // A non-empty run of at most 9 digits always fits in a pid_t before it reaches stol.
        if (!number || digits.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        std::error_code typeError;
        // A file with this process's own id is skipped: it is the one about to be opened, and
        // "w+b" truncates it anyway.
        if (pid == getpid() || !it->is_regular_file(typeError)) continue;
        // Signal 0 only checks whether the process exists. Only ESRCH (no such process) lets the
        // file go; EPERM means it exists under another user.
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            complain("removed '%s', left behind by an interrupted run", it->path().c_str());
    }
}

}  // namespace

InputFile::~InputFile() {
    if (file_) std::fclose(file_);
}

bool InputFile::open(const std::string& path) {
    path_ = path;
    // path_ is stored first, so later messages can name the file. The size is taken once here with
    // fstat.
    file_ = std::fopen(path.c_str(), "rb");
    struct stat status {};
    // If fopen succeeded but fstat failed, file_ stays set and the destructor closes it.
    if (!file_ || fstat(fileno(file_), &status) != 0) {
        complain("cannot open '%s': %s", path.c_str(), std::strerror(errno));
        return false;
    }
    size_ = static_cast<uint64_t>(status.st_size);
    return true;
}

bool InputFile::readAt(uint64_t position, std::span<uint8_t> into) {
    if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0 ||
        std::fread(into.data(), 1, into.size(), file_) != into.size()) {
        // Tells a read error apart from end of file, which means the file got shorter than at
        // open().
        if (std::ferror(file_))
            complain("cannot read '%s': %s", path_.c_str(), std::strerror(errno));
        else
            complain("cannot read '%s': it ended early (did it change while being read?)", path_.c_str());
        return false;
    }
    return true;
}

bool InputFile::forEachPiece(uint64_t position, uint64_t length,
                             const std::function<bool(std::span<const uint8_t>)>& take) {
    // One buffer, sized to the smaller of `length` and kPieceSize, serves every piece. A length of
    // 0 reads nothing and returns true.
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(length, kPieceSize)));
    for (uint64_t done = 0; done < length;) {
        // Every piece is full except the last: 2.5 MiB arrives as 1 MiB, 1 MiB, then 0.5 MiB.
        std::span<uint8_t> next(piece.data(), static_cast<size_t>(std::min<uint64_t>(length - done, kPieceSize)));
        if (!readAt(position + done, next)) return false;
        // Stopping at `take`'s request is not a failure, so true is still returned.
        if (!take(next)) break;
        done += next.size();
    }
    return true;
}

PendingOutput::PendingOutput(const std::string& path)
    : finalPath(path), temporaryPath(path + std::string(kTemporaryMark) + std::to_string(getpid())) {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    // An error from the folder check is dropped here; only a failure to create the folder is
    // reported.
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error) {
            complain("cannot create the folder '%s': %s", folder.c_str(), error.message().c_str());
            // Leaves `file` null, so isOpen() is false and the destructor removes nothing.
            return;
        }
    }
    removeStaleTemporaries(path);
    // "w+b" makes the stream readable as well as writable, which readAt relies on.
    file = std::fopen(temporaryPath.c_str(), "w+b");
    if (!file) {
        complain("cannot create '%s': %s", temporaryPath.c_str(), std::strerror(errno));
        return;
    }
    // setvbuf must come before any other operation on the stream, so it is called right after
    // fopen.
    std::setvbuf(file, nullptr, _IOFBF, kWriteBuffer);
}

PendingOutput::~PendingOutput() {
    if (file) std::fclose(file);
    // A file still open means commit never ran. `failed` covers a commit that closed the file but
    // failed afterwards. After a successful commit both are unset, and the renamed file stays.
    if (file || failed) std::remove(temporaryPath.c_str());
}

void PendingOutput::write(std::span<const uint8_t> bytes) {
    if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return;
    // Only the first failure's errno is kept, so commit reports the original cause.
    if (!failed) writeError = errno;
    failed = true;
}

void PendingOutput::writeAt(uint64_t position, std::span<const uint8_t> bytes) {
    // A failed seek sets `failed` without writeError; commit then gives its generic message.
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) failed = true;
    write(bytes);
}

uint64_t PendingOutput::position() const { return static_cast<uint64_t>(ftello(file)); }

bool PendingOutput::readAt(uint64_t position, std::span<uint8_t> into) {
    // The writing position is saved and restored; the seek before fread is also the positioning
    // call that stdio requires between a write and a read on an update stream.
    const off_t writing = ftello(file);
    bool ok = fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0 &&
              std::fread(into.data(), 1, into.size(), file) == into.size();
    if (fseeko(file, writing, SEEK_SET) != 0) ok = false;
    if (!ok) failed = true;
    return ok;
}

void PendingOutput::truncate(uint64_t position) {
    // Buffered bytes are flushed before ftruncate, so they cannot land past `position` after the
    // cut. The seek makes the next write continue at `position`.
    if (std::fflush(file) != 0 || ftruncate(fileno(file), static_cast<off_t>(position)) != 0 ||
        fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) {
        if (!failed) writeError = errno;
        failed = true;
    }
}

bool PendingOutput::commit() {
    // fclose flushes the last buffered bytes, so a late write error can appear only here.
    if (std::fclose(file) != 0 && !failed) {
        writeError = errno;
        failed = true;
    }
    // Cleared even on failure, so the destructor does not close the stream twice, while `failed`
    // still makes it delete the file.
    file = nullptr;
    if (failed) {
        complain("cannot write '%s': %s", temporaryPath.c_str(),
                 writeError ? std::strerror(writeError) : "the file could not be written");
        return false;
    }
    // On POSIX, rename replaces an existing final file in one step, so readers see either the old
    // output or the new one.
    if (std::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
        failed = true;
        complain("cannot rename '%s' to '%s': %s", temporaryPath.c_str(), finalPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace qn::qnpack
