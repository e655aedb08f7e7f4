// Mending a damaged archive entry from the repair block stored after its bytes.
//
// The entry is cut into 1024-byte blocks (the last one may be shorter and counts as padded with
// zeros). The block stores, per block, the low 16 bits of its CRC-32, and one parity block: the
// XOR of all blocks. A block whose check fails is rebuilt at every byte position where the
// stored parity disagrees with the parity of the data as read: the stored parity XOR the same
// byte of every other block gives the byte back, provided the other blocks are sound. One
// damaged block can be mended; damage in two blocks at the same position cannot, and the
// checksum over the whole entry tells the caller so.
#include <algorithm>
#include <array>
#include <vector>

#include "base/crc32.h"
#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/text_encoding.h"
#include "base/trace.h"
#include "resource/archive_format.h"
#include "resource/file_pipeline.h"

namespace qn {

namespace {

constexpr uint32_t kBlockBytes = archive::kRepairBlockBytes;

const std::string& repairStartText() {
    static const std::string text = utf8ToSjis("[%s] ファイルに破損が見つかりました。修復を試みます。");
    return text;
}

const std::string& repairDoneText() {
    static const std::string text = utf8ToSjis("[%s] ファイルの修復に成功しました。");
    return text;
}

}  // namespace

EntryRepair repairEntry(ArchiveHandle& archive, uint8_t* data, uint32_t size, uint32_t checksum, const char* name) {
    if (murmurHash2(data, size) == checksum) return EntryRepair::Intact;

    uint8_t counts[8];
    if (!archive.read(counts, 4)) return EntryRepair::Unrepairable;
    const uint32_t parityLength = readU32(counts);
    if (parityLength == 0) return EntryRepair::Unrepairable;
    if (!archive.read(counts + 4, 4)) return EntryRepair::Unrepairable;
    const uint32_t blockCount = readU32(counts + 4);
    // The packer writes one 1024-byte parity block and one check per block of the data; a block
    // that claims less parity or more blocks than the data has is not one it wrote.
    const uint64_t dataBlocks = (uint64_t{size} + kBlockBytes - 1) / kBlockBytes;
    if (parityLength < kBlockBytes || blockCount > dataBlocks) return EntryRepair::Unrepairable;

    std::vector<uint8_t> checks(size_t{blockCount} * 2);
    std::array<uint8_t, kBlockBytes> storedParity;
    // Only the first 1024 parity bytes take part; any further ones are left unread.
    if (!archive.read(checks.data(), checks.size()) || !archive.read(storedParity.data(), kBlockBytes))
        return EntryRepair::Unrepairable;
    traceLine(repairStartText().c_str(), name);

    // The parity of the data as read, taken once: the comparison below always uses it, also
    // after bytes have been rebuilt.
    std::array<uint8_t, kBlockBytes> readParity{};
    for (uint32_t pos = 0; pos < std::min<uint64_t>(size, uint64_t{blockCount} * kBlockBytes); ++pos) {
        readParity[pos % kBlockBytes] ^= data[pos];
    }
    // The XOR of all blocks as they are now, kept up to date as bytes are rebuilt, so that
    // "every other block" at position k is liveParity[k] XOR the block's own byte.
    std::array<uint8_t, kBlockBytes> liveParity = readParity;

    for (uint32_t block = 0; block < blockCount; ++block) {
        const uint32_t offset = block * kBlockBytes;
        const uint32_t length = std::min(kBlockBytes, size - offset);
        const uint16_t check = static_cast<uint16_t>(crc32(0, data + offset, length));
        if (check == readU16(checks.data() + size_t{block} * 2)) continue;
        for (uint32_t k = 0; k < length; ++k) {
            if (storedParity[k] == readParity[k]) continue;
            uint8_t& byte = data[offset + k];
            const uint8_t rebuilt = storedParity[k] ^ liveParity[k] ^ byte;
            liveParity[k] ^= byte ^ rebuilt;
            byte = rebuilt;
        }
    }

    if (murmurHash2(data, size) != checksum) return EntryRepair::Unrepairable;
    traceLine(repairDoneText().c_str(), name);
    return EntryRepair::Repaired;
}

}  // namespace qn
