// libFuzzer target: the repair of a damaged archive entry. Each input is cut into
//
//   2 bytes   the data length, modulo the count of bytes after the 7-byte head plus one
//   1 byte    bit 0 clear: the checksum is the next 4 bytes as they are; set: it is the hash of
//             the data with one byte changed, so that a repair block can really mend the data
//             (the next 2 bytes pick the byte, modulo the data length, the byte after them is
//             XORed into it, 0 standing for 1)
//   4 bytes   as just said
//   the data, then the repair block, which is read from a file as it would be from an archive
//
// The data lies in a heap block of exactly its length, so AddressSanitizer sees any access
// beyond it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "resource/file_pipeline.h"
#include "resource/pack_archives.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kHeadSize = 7;

// Made once per process, removed when the process ends normally.
std::string repairBlockPath;

bool writeRepairBlock(const uint8_t* bytes, size_t size) {
    std::FILE* file = std::fopen(repairBlockPath.c_str(), "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

uint32_t checksumFor(const uint8_t* head, const uint8_t* data, size_t length) {
    if ((head[2] & 1) == 0 || length == 0) return qn::readU32(head + 3);
    std::unique_ptr<uint8_t[]> original(new uint8_t[length]);
    std::memcpy(original.get(), data, length);
    original[qn::readU16(head + 3) % length] ^= head[5] == 0 ? 1 : head[5];
    return qn::murmurHash2(original.get(), length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "qn_fuzz_repair_XXXXXX").string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    close(descriptor);
    repairBlockPath = pattern;
    std::atexit([] { std::remove(repairBlockPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < kHeadSize) return 0;
    const uint8_t* rest = input + kHeadSize;
    const size_t restSize = size - kHeadSize;
    const size_t length = qn::readU16(input) % (restSize + 1);
    if (!writeRepairBlock(rest + length, restSize - length)) return 0;

    qn::ArchiveHandle archive = qn::openArchivePath(repairBlockPath);
    if (!archive.isOpen()) return 0;
    std::unique_ptr<uint8_t[]> data(new uint8_t[length]);
    std::memcpy(data.get(), rest, length);
    qn::repairEntry(archive, data.get(), static_cast<uint32_t>(length), checksumFor(input, rest, length), "x");
    return 0;
}
