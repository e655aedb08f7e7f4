/*
 * Turns stored blocks back into data for a load: a DNO lookup's outcome is mapped to a script
 * error, variable and picture payloads are expanded through the Snappy or zlib entry points of
 * `codecs`, and the plain bytes go to restoreVariable or, for the bundle, into each memory slot.
 * Every claimed plain size is checked against what its payload could expand to before a buffer is
 * reserved.
 */
#include "resource/save_load.h"

#include <string>

#include "base/text_encoding.h"
#include "interp/errors.h"
#include "resource/codec_libraries.h"
#include "resource/save_staging.h"

namespace qn {

namespace {

// The most a compressed byte can stand for: a Snappy copy of 64 bytes takes 3, and a deflate
// stream stays below 1032 to 1. A plain size beyond that cannot be what the payload holds, and
// is refused before it is allocated. The constant covers the few bytes of framing.
constexpr uint64_t kSnappyLargestRatio = 22;
// Example: a 100-byte zlib payload may claim at most 100 * 1032 + 64 = 103264 plain bytes.
constexpr uint64_t kZlibLargestRatio = 1032;
constexpr uint64_t kFramingAllowance = 64;

bool plausible(uint32_t plainSize, uint32_t payloadLength, uint64_t ratio) {
    return plainSize <= uint64_t(payloadLength) * ratio + kFramingAllowance;
}

int showText(const char* utf8) {
    showMessage("", "%s", utf8ToSjis(utf8).c_str());
    return -1;
}

int outOfMemory(const SaveSource& source, int dno, const BlockHeader& header) {
    if (!source.memorySlot) return loadOutOfMemory();
    static const std::string text = utf8ToSjis("[Load]メモリ不足エラーです。VAL_ID=%d :%u, %u");
    showMessage("", text.c_str(), dno, header.payloadLength, header.plainSize);
    return -1;
}

// Expands one Snappy block of `header` at `payload` into `plain`.
int uncompressVariable(const SaveSource& source, int dno, const BlockHeader& header, const uint8_t* payload,
                       SaveBytes& plain) {
    const CodecLibraries::Snappy& snappy = codecs.snappy;
    if (!snappy.uncompress || !plausible(header.plainSize, header.payloadLength, kSnappyLargestRatio))
        return showText("Snp Uncompress Error.");
    // At least one byte is reserved, so a block with a plain size of 0 still has a buffer to hand
    // to the codec.
    if (!plain.reserve(header.plainSize ? header.plainSize : 1)) return outOfMemory(source, dno, header);
    // `written` goes in as the room in `plain` and comes back as the bytes produced; that count,
    // not the header's, becomes `plain.size`.
    uint32_t written = header.plainSize;
    if (snappy.uncompress(payload, header.payloadLength, plain.data, &written) != 0)
        return showText("Snp Uncompress Error.");
    plain.size = written;
    return 0;
}

}  // namespace

int loadOutOfMemory() { return showText("[Load]メモリ不足エラーです。"); }

int findSavedBlock(const SaveSource& source, int dno, BlockView& block) {
    switch (findBlock(source.image, dno, block)) {
        case LookupResult::kFound: return 0;
        case LookupResult::kWrongVersion: return reportScriptErrorPlain(ErrorCode::SaveVersionMismatch, Severity::Stop);
        case LookupResult::kNoBlock: return reportScriptErrorPlain(ErrorCode::SaveBlockMissing, Severity::Stop);
        default: return reportScriptErrorPlain(ErrorCode::SaveFileMalformed, Severity::Stop);
    }
}

int uncompressPicture(const SaveSource& source, int dno, const BlockView& block, SaveBytes& plain) {
    const BlockHeader& header = block.header;
    if (!codecs.zlib.uncompress || !plausible(header.plainSize, header.payloadLength, kZlibLargestRatio))
        return showText("Uncompress Error.");
    if (!plain.reserve(header.plainSize ? header.plainSize : 1)) return outOfMemory(source, dno, header);
    uint32_t written = header.plainSize;
    if (codecs.zlib.uncompress(plain.data, &written, block.payload, header.payloadLength) != 0)
        return showText("Uncompress Error.");
    plain.size = written;
    return 0;
}

int restoreVariableBlock(const SaveSource& source, int dno, const BlockView& block, RestoreTarget target) {
    // Set before either branch, so a damaged-text warning names the file or "(mem)".
    target.sourceName = source.name;
    SaveBytes plain;
    if (block.header.kind != kBlockGroup) {
        if (uncompressVariable(source, dno, block.header, block.payload, plain) != 0) return -1;
        // A target number of 0 means the variable the block names: it becomes that number,
        // restored whole.
        if (target.number == 0) target = {block.header.variable, true, 0, source.name};
        return restoreVariable(plain.data, plain.size, target);
    }
    // A group: kind-0 records one after another, each restored whole into its own variable.
    const uint8_t* at = block.payload;
    const uint8_t* const end = block.payload + block.header.payloadLength;
    // Each item is a 12-byte header and its payload; both are checked against what is left of the
    // group before they are read, so a malformed item stops the walk.
    while (at != end) {
        if (size_t(end - at) < kBlockHeaderSize)
            return reportScriptErrorPlain(ErrorCode::SaveFileMalformed, Severity::Stop);
        const BlockHeader item = readBlockHeader(at);
        at += kBlockHeaderSize;
        if (item.payloadLength > size_t(end - at))
            return reportScriptErrorPlain(ErrorCode::SaveFileMalformed, Severity::Stop);
        if (uncompressVariable(source, dno, item, at, plain) != 0) return -1;
        if (restoreVariable(plain.data, plain.size, {item.variable, true, 0, source.name}) != 0) return -1;
        at += item.payloadLength;
    }
    return 0;
}

int restoreMemorySlotBundle(const uint8_t* payload, size_t length) {
    const uint8_t* at = payload;
    const uint8_t* const end = payload + length;
    // For each of the 500 slots in order the bundle holds a used length, a stored length and then
    // the stored zlib bytes; a slot with used length 0 is emptied and `at` moves only past its
    // pair.
    for (MemorySlot& slot : saveData.slots) {
        if (end - at < 8) return showText("Load Error.");
        const uint32_t used = readU32(at);
        const uint32_t stored = readU32(at + 4);
        at += 8;
        slot.readPosition = 0;
        if (used == 0) {
            slot.bytes.size = 0;
            continue;
        }
        if (stored > size_t(end - at) || !plausible(used, stored, kZlibLargestRatio) || !codecs.zlib.uncompress)
            return showText("Load Error.");
        if (!slot.bytes.reserve(used)) return loadOutOfMemory();
        uint32_t written = used;
        // Expanding to any length other than the recorded used length counts as damage, and the
        // slot is emptied rather than left half filled.
        if (codecs.zlib.uncompress(slot.bytes.data, &written, at, stored) != 0 || written != used) {
            slot.bytes.size = 0;
            return showText("Load Error.");
        }
        slot.bytes.size = used;
        at += stored;
    }
    return 0;
}

}  // namespace qn
