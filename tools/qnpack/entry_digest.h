// The checksum and the repair block of an entry's stored bytes, taken as the bytes go by, so
// that an entry larger than the memory can be packed and checked.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qn::qnpack {

class EntryDigest {
public:
    // MurmurHash2 starts from the length, so it must be known before the first byte.
    explicit EntryDigest(uint64_t length);

    void add(std::span<const uint8_t> bytes);
    // Both valid once `length` bytes were added.
    uint32_t checksum();
    std::vector<uint8_t> repairBlock();

private:
    void hashWords(const uint8_t* bytes, size_t wordCount);
    void hashBytes(std::span<const uint8_t> bytes);
    void takeBlocks(std::span<const uint8_t> bytes);

    uint64_t length_;
    uint32_t hash_;
    uint8_t pendingWord_[4] = {};  // bytes that do not yet make a whole 32-bit word
    size_t pendingWordBytes_ = 0;
    // The repair block is made by the archive format's own routine over runs of whole
    // 1024-byte blocks: their checks follow one another and their parities XOR together.
    std::vector<uint8_t> pendingBlocks_;
    std::vector<uint8_t> checks_;
    std::vector<uint8_t> parity_;
};

}  // namespace qn::qnpack
