/*
 * Feeds an entry's bytes, in pieces of any size, to two running results at once: a hash over
 * 32-bit words read with readU32, and the repair data that archive::makeRepairBlock builds over
 * whole kBlock-byte runs. hashBytes keeps up to 3 bytes of an unfinished word in pendingWord_, and
 * add keeps an unfinished run in pendingBlocks_, so piece boundaries never change the result.
 * checksum finishes the hash with those leftover bytes. repairBlock flushes the last partial run
 * and assembles the header, the per-block checks and the XORed parity. Both results are meant to
 * be taken only after all `length` bytes were added.
 */
#include "entry_digest.h"

#include <algorithm>

#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "resource/archive_format.h"

namespace qn::qnpack {

namespace {

constexpr size_t kBlock = archive::kRepairBlockBytes;
// makeRepairBlock's output starts with two 32-bit values, the second being the block count read in
// takeBlocks; the 2-byte checks begin right after these 8 bytes.
constexpr size_t kRepairHeader = 8;  // parity length, block count

}  // namespace

// The hash is seeded with the low 32 bits of the length. Parity starts at zero, so XORing in the
// first run leaves exactly that run's parity.
EntryDigest::EntryDigest(uint64_t length) : length_(length), hash_(static_cast<uint32_t>(length)), parity_(kBlock, 0) {
    // Two check bytes per block, with the block count rounded up: with 1024-byte blocks, a length
    // of 2500 gives 3 blocks and reserves 6 bytes.
    checks_.reserve(static_cast<size_t>((length + kBlock - 1) / kBlock * 2));
}

void EntryDigest::hashWords(const uint8_t* bytes, size_t wordCount) {
    for (size_t i = 0; i < wordCount; ++i) hash_ = murmur_detail::mixWord(hash_, readU32(bytes + i * 4));
}

void EntryDigest::takeBlocks(std::span<const uint8_t> bytes) {
    // Reuses the archive's own layout: the count at bytes 4 to 7, then 2 bytes per block, then
    // kBlock parity bytes, which are XORed into the running parity.
    const std::vector<uint8_t> block = archive::makeRepairBlock(bytes);
    const size_t blocks = readU32(block.data() + 4);
    checks_.insert(checks_.end(), block.begin() + kRepairHeader, block.begin() + kRepairHeader + blocks * 2);
    const uint8_t* parity = block.data() + kRepairHeader + blocks * 2;
    for (size_t k = 0; k < kBlock; ++k) parity_[k] ^= parity[k];
}

void EntryDigest::hashBytes(std::span<const uint8_t> bytes) {
    // Completes a word begun by an earlier call before hashing in place, or every later word would
    // be misaligned. With 3 bytes pending and 5 new ones, the first byte completes the word, the
    // other 4 hash as one word, and nothing is left pending.
    while (pendingWordBytes_ > 0 && !bytes.empty()) {
        pendingWord_[pendingWordBytes_++] = bytes.front();
        bytes = bytes.subspan(1);
        if (pendingWordBytes_ < 4) continue;
        hashWords(pendingWord_, 1);
        pendingWordBytes_ = 0;
    }
    if (bytes.empty()) return;
    const size_t words = bytes.size() / 4;
    hashWords(bytes.data(), words);
    std::copy(bytes.begin() + static_cast<long>(words * 4), bytes.end(), pendingWord_);
    pendingWordBytes_ = bytes.size() - words * 4;
}

void EntryDigest::add(std::span<const uint8_t> bytes) {
    hashBytes(bytes);
    // hashBytes has consumed every byte already; `rest` tracks what the repair side still has to
    // take.
    std::span<const uint8_t> rest = bytes;
    // Whole blocks go to the repair block at once; a partial one waits for the next bytes.
    if (!pendingBlocks_.empty()) {
        const size_t wanted = std::min(kBlock - pendingBlocks_.size(), rest.size());
        pendingBlocks_.insert(pendingBlocks_.end(), rest.begin(), rest.begin() + static_cast<long>(wanted));
        rest = rest.subspan(wanted);
        if (pendingBlocks_.size() < kBlock) return;
        takeBlocks(pendingBlocks_);
        pendingBlocks_.clear();
    }
    // Rounds down to whole blocks. The remainder, fewer than kBlock bytes, replaces
    // pendingBlocks_, which is empty at this point.
    const size_t whole = rest.size() / kBlock * kBlock;
    if (whole > 0) takeBlocks(rest.first(whole));
    pendingBlocks_.assign(rest.begin() + static_cast<long>(whole), rest.end());
}

uint32_t EntryDigest::checksum() { return murmur_detail::finish(hash_, pendingWord_, pendingWordBytes_); }

std::vector<uint8_t> EntryDigest::repairBlock() {
    // An empty entry takes makeRepairBlock's result over no bytes, instead of a header with zero
    // blocks and a zero parity.
    if (length_ == 0) return archive::makeRepairBlock({});
    // The final partial run is taken now, with the whole blocks left to makeRepairBlock to handle.
    if (!pendingBlocks_.empty()) {
        takeBlocks(pendingBlocks_);
        pendingBlocks_.clear();
    }
    std::vector<uint8_t> block(kRepairHeader);
    writeU32(block.data(), static_cast<uint32_t>(kBlock));
    // Each block contributed 2 check bytes, so halving the checks gives the block count.
    writeU32(block.data() + 4, static_cast<uint32_t>(checks_.size() / 2));
    block.insert(block.end(), checks_.begin(), checks_.end());
    block.insert(block.end(), parity_.begin(), parity_.end());
    return block;
}

}  // namespace qn::qnpack
