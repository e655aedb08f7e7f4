// The checksum and repair block taken piece by piece must be the ones the archive format's
// one-shot routines give for the whole, wherever the pieces are cut.
#include "entry_digest.h"

#include <gtest/gtest.h>

#include "base/murmur_hash.h"
#include "file_io.h"
#include "qnpack_runner.h"
#include "resource/archive_format.h"

namespace qn::test {
namespace {

TEST(EntryDigestTest, PiecesGiveTheChecksumAndRepairBlockOfTheWhole) {
    const size_t sizes[] = {0, 1, 3, 4, 5, 1023, 1024, 1025, 2051, 3 * qnpack::kPieceSize + 5};
    const size_t pieceSizes[] = {1, 3, 7, 1000, 1024, 4099, qnpack::kPieceSize};
    for (size_t size : sizes) {
        const std::vector<uint8_t> bytes = randomBytes(size, static_cast<uint32_t>(size));
        const uint32_t checksum = murmurHash2(bytes.data(), bytes.size());
        const std::vector<uint8_t> repair = archive::makeRepairBlock(bytes);
        for (size_t piece : pieceSizes) {
            if (piece < 1000 && size > 100000) continue;  // byte-sized pieces of megabytes say nothing more
            qnpack::EntryDigest digest(size);
            for (size_t at = 0; at < size; at += piece)
                digest.add(std::span<const uint8_t>(bytes).subspan(at, std::min(piece, size - at)));
            EXPECT_EQ(digest.checksum(), checksum) << size << " in pieces of " << piece;
            EXPECT_TRUE(digest.repairBlock() == repair) << size << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace qn::test
