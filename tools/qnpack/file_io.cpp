#include "file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console.h"

namespace qn::qnpack {

namespace {

constexpr uint64_t kLargestFile = 0xFFFFFFFFu;
constexpr size_t kWriteBuffer = 1 << 20;

}  // namespace

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        complain("cannot open '%s': %s", path.c_str(), std::strerror(errno));
        return false;
    }
    std::error_code error;
    uint64_t size = std::filesystem::file_size(path, error);
    bool ok = !error && size <= kLargestFile;
    if (!ok) {
        complain(error ? "cannot read '%s'" : "'%s' is 4 GiB or larger", path.c_str());
    } else {
        bytes.resize(size);
        ok = std::fread(bytes.data(), 1, size, file) == size;
        if (!ok) complain("cannot read '%s'", path.c_str());
    }
    std::fclose(file);
    return ok;
}

PendingOutput::PendingOutput(const std::string& path)
    : finalPath(path), temporaryPath(path + ".tmp" + std::to_string(getpid())) {
    file = std::fopen(temporaryPath.c_str(), "wb");
    if (!file) {
        complain("cannot create '%s': %s", temporaryPath.c_str(), std::strerror(errno));
        return;
    }
    std::setvbuf(file, nullptr, _IOFBF, kWriteBuffer);
}

PendingOutput::~PendingOutput() {
    if (file) std::fclose(file);
    if (file || failed) std::remove(temporaryPath.c_str());
}

void PendingOutput::write(std::span<const uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) failed = true;
}

void PendingOutput::writeAt(uint64_t position, std::span<const uint8_t> bytes) {
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) failed = true;
    write(bytes);
}

uint64_t PendingOutput::position() const { return static_cast<uint64_t>(ftello(file)); }

bool PendingOutput::commit() {
    bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (failed || !closed) {
        failed = true;
        complain("cannot write '%s'", temporaryPath.c_str());
        return false;
    }
    if (std::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
        failed = true;
        complain("cannot rename '%s' to '%s': %s", temporaryPath.c_str(), finalPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace qn::qnpack
