/*
 * Holds the process-wide save state and builds save blocks in it. Each stage serialises into
 * `plain` where needed, compresses into the shared `compressed` buffer, then copies a 12-byte
 * record header and those bytes into the DNO's staged buffer; group and bundle blocks keep their
 * header's room first and fill it last, once the lengths are known. A failed stage empties the
 * DNO's buffer.
 */
#include "resource/save_staging.h"

#include <cstring>
#include <string>

#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/variables.h"
#include "resource/codec_libraries.h"
#include "resource/save_variables.h"

namespace qn {

SaveData saveData;

namespace {

constexpr size_t kLeastCompressionBuffer = size_t(1) << 20;
constexpr int32_t kZlibPictureLevel = 9;
constexpr int32_t kZlibBundleLevel = 1;
constexpr size_t kSlotLeastCapacity = 51200;

int compressionFailed() {
    static const std::string text = utf8ToSjis("圧縮エラー.");
    showMessage("", "%s", text.c_str());
    return -1;
}

// Makes the shared output buffer hold at least `bound` bytes (and never less than 1 MiB).
bool reserveOutput(uint64_t bound) {
    if (bound > UINT32_MAX) return false;
    // Example: a 3 MiB bound reserves 3 MiB, a 10 KiB one still reserves 1 MiB, and a bound past 4
    // GiB is refused because lengths are stored in 32 bits.
    return saveData.compressed.reserve(bound > kLeastCompressionBuffer ? size_t(bound) : kLeastCompressionBuffer);
}

// Compresses into the shared buffer; its `size` becomes the compressed length. The compressor
// is offered the whole buffer, which is at least the codec's bound for the input. 0, or -1
// after the message.
int compressSnappy(const uint8_t* in, size_t length) {
    const CodecLibraries::Snappy& snappy = codecs.snappy;
    if (!snappy.compress || !snappy.compressedLength) return compressionFailed();
    // The buffer is grown to the codec's own bound for this input, and the whole capacity is then
    // offered as `written`, which comes back as the compressed length.
    if (!reserveOutput(snappy.compressedLength(static_cast<uint32_t>(length)))) return saveOutOfMemory();
    auto written = static_cast<uint32_t>(saveData.compressed.capacity);
    if (snappy.compress(in, static_cast<uint32_t>(length), saveData.compressed.data, &written) != 0)
        return compressionFailed();
    saveData.compressed.size = written;
    return 0;
}

int compressZlib(const uint8_t* in, size_t length, int32_t level) {
    if (!codecs.zlib.compress) return compressionFailed();
    // Zlib is offered 1.2 times the input length, or the 1 MiB floor when that is larger: 1000
    // bytes get 1 MiB.
    if (!reserveOutput(uint64_t(length) * 12 / 10)) return saveOutOfMemory();
    uint32_t written = static_cast<uint32_t>(saveData.compressed.capacity);
    if (codecs.zlib.compress(saveData.compressed.data, &written, in, static_cast<uint32_t>(length), level) != 0)
        return compressionFailed();
    saveData.compressed.size = written;
    return 0;
}

// Appends a record (header, then the shared buffer's compressed bytes) to `out`.
bool appendRecord(SaveBytes& out, uint8_t kind, uint16_t variable, uint32_t plainSize) {
    const size_t length = saveData.compressed.size;
    if (!out.reserveMore(kBlockHeaderSize + length)) return false;
    writeBlockHeader(out.data + out.size, {kind, variable, static_cast<uint32_t>(length), plainSize});
    out.size += kBlockHeaderSize;
    return out.append(saveData.compressed.data, length);
}

// The plain form of one variable, compressed into the shared buffer.
int compressVariable(int32_t number, bool whole, int64_t element) {
    SaveBytes& plain = saveData.plain;
    // Emptied before each variable, so `plain` holds only this variable's form and its size is the
    // plain size recorded in the header.
    plain.size = 0;
    if (!serialiseVariable(variables[number], whole, element, plain)) return saveOutOfMemory();
    return compressSnappy(plain.data, plain.size);
}

}  // namespace

void SaveData::reset() {
    for (SaveBytes& block : staged) block.release();
    for (MemorySlot& slot : slots) slot = MemorySlot{};
    compressed.release();
    plain.release();
    fileImage.release();
}

int stageVariable(int dno, int32_t number, bool whole, int64_t element) {
    if (compressVariable(number, whole, element) != 0) return -1;
    SaveBytes& block = saveData.staged[dno];
    block.size = 0;
    if (appendRecord(block, kBlockVariable, static_cast<uint16_t>(number), static_cast<uint32_t>(saveData.plain.size)))
        return 0;
    block.release();
    return saveOutOfMemory();
}

int stageVariableGroup(int dno, uint8_t group, uint8_t type) {
    SaveBytes& block = saveData.staged[dno];
    block.size = 0;
    if (!block.reserveMore(kBlockHeaderSize)) return saveOutOfMemory();
    block.size = kBlockHeaderSize;
    uint64_t plainTotal = 0;
    for (int32_t number = kFirstUserVariable; number < variables.count; ++number) {
        const VariableRecord& record = variables[number];
        if (record.group != group || record.type != type) continue;
        if (compressVariable(number, true, 0) != 0) {
            block.release();
            return -1;
        }
        plainTotal += saveData.plain.size;
        // The totals are kept in 64 bits and checked against UINT32_MAX because the header's
        // fields are 32-bit; the checks come before appendRecord grows the block.
        if (plainTotal > UINT32_MAX || block.size + kBlockHeaderSize + saveData.compressed.size > UINT32_MAX ||
            !appendRecord(block, kBlockVariable, static_cast<uint16_t>(number),
                          static_cast<uint32_t>(saveData.plain.size))) {
            block.release();
            return saveOutOfMemory();
        }
    }
    // The payload length leaves out the group's own header: items of 12 + 30 and 12 + 50 bytes
    // give 104.
    writeBlockHeader(block.data, {kBlockGroup, 0, static_cast<uint32_t>(block.size - kBlockHeaderSize),
                                  static_cast<uint32_t>(plainTotal)});
    return 0;
}

int stagePicture(int dno, const uint8_t* plain, size_t size) {
    // The plain size goes into a 32-bit header field, so larger pictures are refused as out of
    // memory.
    if (size > UINT32_MAX) return saveOutOfMemory();
    if (compressZlib(plain, size, kZlibPictureLevel) != 0) return -1;
    SaveBytes& block = saveData.staged[dno];
    block.size = 0;
    if (appendRecord(block, kBlockPicture, 0, static_cast<uint32_t>(size))) return 0;
    block.release();
    return saveOutOfMemory();
}

int stageMemorySlotBundle() {
    SaveBytes& block = saveData.staged[kBundleDno];
    block.size = 0;
    if (!block.reserveMore(kBlockHeaderSize)) return saveOutOfMemory();
    block.size = kBlockHeaderSize;
    uint64_t plainTotal = 0;
    for (const MemorySlot& slot : saveData.slots) {
        const size_t used = slot.bytes.size;
        // Cleared so an empty slot, for which compressZlib is skipped, records a stored length of
        // 0 and appends no bytes.
        saveData.compressed.size = 0;
        if (used > 0 && compressZlib(slot.bytes.data, used, kZlibBundleLevel) != 0) {
            block.release();
            return -1;
        }
        // Each slot adds its used bytes plus its 8-byte pair to the plain total: 500 empty slots
        // give 4000.
        plainTotal += used + 8;
        if (!block.appendU32(static_cast<uint32_t>(used)) ||
            !block.appendU32(static_cast<uint32_t>(saveData.compressed.size)) ||
            !block.append(saveData.compressed.data, saveData.compressed.size) || block.size > UINT32_MAX ||
            plainTotal > UINT32_MAX) {
            block.release();
            return saveOutOfMemory();
        }
    }
    writeBlockHeader(block.data, {kBlockVariable, 0, static_cast<uint32_t>(block.size - kBlockHeaderSize),
                                  static_cast<uint32_t>(plainTotal)});
    return 0;
}

int saveOutOfMemory() {
    static const std::string text = utf8ToSjis("メモリ不足です.");
    showMessage("", "%s", text.c_str());
    return -1;
}

void discardStagedBlock(int dno) { saveData.staged[dno].size = 0; }

void discardStagedBlocks() {
    for (int dno = 1; dno <= kDnoCount; ++dno) discardStagedBlock(dno);
}

int writeStagedToMemorySlot(int slot) {
    // Room for the header and directory (4112), a 4-byte DNO word for each of DNO 1..1023, and
    // every staged block below the bundle.
    size_t needed = kSaveBlocksStart + 4 * (kDnoCount - 1);
    for (int dno = 1; dno < kDnoCount; ++dno) needed += saveData.staged[dno].size;
    SaveBytes& bytes = saveData.slots[slot].bytes;
    if (!bytes.reserve(needed > kSlotLeastCapacity ? needed : kSlotLeastCapacity)) return saveOutOfMemory();
    uint32_t count = 0;
    size_t end = kSaveBlocksStart;
    // Written with a count of 0 that is patched once the blocks are counted; the zeroed directory
    // marks unstaged DNOs as absent.
    writeSaveHeader(bytes.data, 0);
    for (int dno = 1; dno <= kLastMemorySlotDno; ++dno) {
        const SaveBytes& block = saveData.staged[dno];
        if (block.size == 0) continue;
        // Blocks go one after another at the current end, the first at 4112 and the next at 4112 +
        // 4 + its size; each directory entry points at the block's DNO word.
        writeU32(bytes.data + directoryOffset(dno), static_cast<uint32_t>(end));
        writeU32(bytes.data + end, static_cast<uint32_t>(dno));
        std::memcpy(bytes.data + end + 4, block.data, block.size);
        end += 4 + block.size;
        ++count;
    }
    writeU32(bytes.data + kCountOffset, count);
    bytes.size = end;
    saveData.slots[slot].readPosition = 0;
    discardStagedBlocks();
    return 0;
}

}  // namespace qn
