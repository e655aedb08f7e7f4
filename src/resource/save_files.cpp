#include "resource/save_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "platform/atomic_file.h"
#include "platform/platform.h"
#include "resource/configuration.h"
#include "resource/save_format.h"
#include "resource/save_staging.h"

namespace qn {

namespace {

constexpr size_t kLongestName = 32;

// Appends the staged block of `dno` (its DNO word, then its record) at the end of `image` and
// points the directory at it. False when memory ran out or the file would pass 4 GiB, whose
// offsets the directory cannot hold.
bool appendStagedBlock(SaveBytes& image, int dno) {
    const SaveBytes& block = saveData.staged[dno];
    if (image.size > UINT32_MAX || !image.reserveMore(4 + block.size)) return false;
    writeU32(image.data + directoryOffset(dno), static_cast<uint32_t>(image.size));
    image.appendU32(static_cast<uint32_t>(dno));
    image.append(block.data, block.size);
    return image.size <= UINT32_MAX;
}

// A new file: the header, then every staged block in DNO order.
int buildNewFile(SaveBytes& image) {
    if (!image.reserve(kSaveBlocksStart)) return saveOutOfMemory();
    image.size = kSaveBlocksStart;
    uint32_t count = 0;
    writeSaveHeader(image.data, 0);
    for (int dno = 1; dno <= kDnoCount; ++dno) {
        if (!isStaged(dno)) continue;
        if (!appendStagedBlock(image, dno)) return saveOutOfMemory();
        ++count;
    }
    writeU32(image.data + kCountOffset, count);
    return 0;
}

// An existing file that holds none of the staged DNOs: the staged blocks go after its end.
int appendToFile(SaveBytes& image) {
    uint32_t count = readU32(image.data + kCountOffset);
    for (int dno = 1; dno <= kDnoCount; ++dno) {
        if (!isStaged(dno)) continue;
        if (!appendStagedBlock(image, dno)) return saveOutOfMemory();
        ++count;
    }
    writeU32(image.data + kCountOffset, count);
    return 0;
}

// An existing file that already holds some staged DNO: its blocks are copied in file order, a
// staged one taking the place of the old block of its DNO, and the staged blocks it did not
// hold follow. The directory is made anew from where the blocks end up.
int rebuildFile(const SaveBytes& old, SaveBytes& image) {
    if (!image.reserve(old.size)) return saveOutOfMemory();
    image.size = kSaveBlocksStart;
    std::memcpy(image.data, old.data, kSaveHeaderSize);
    std::memset(image.data + kSaveHeaderSize, 0, kSaveBlocksStart - kSaveHeaderSize);
    bool replaced[kDnoCount + 1] = {};
    size_t at = kSaveBlocksStart;
    while (at < old.size) {
        if (old.size - at < kBlockHeadSize) return reportScriptErrorPlain(ErrorCode::SaveFileMalformed, Severity::Stop);
        const uint32_t dno = readU32(old.data + at);
        if (dno < 1 || dno > uint32_t(kDnoCount)) {
            static const std::string badDno = utf8ToSjis("( DNO = %d ) 不正なDNO番号を検出しました。");
            showMessage("", badDno.c_str(), static_cast<int>(dno));
            return -1;
        }
        const uint32_t payload = readBlockHeader(old.data + at + 4).payloadLength;
        if (payload > old.size - at - kBlockHeadSize)
            return reportScriptErrorPlain(ErrorCode::SaveFileMalformed, Severity::Stop);
        if (isStaged(static_cast<int>(dno))) {
            if (!appendStagedBlock(image, static_cast<int>(dno))) return saveOutOfMemory();
            replaced[dno] = true;
        } else {
            if (image.size > UINT32_MAX || !image.reserveMore(kBlockHeadSize + payload)) return saveOutOfMemory();
            writeU32(image.data + directoryOffset(static_cast<int>(dno)), static_cast<uint32_t>(image.size));
            image.append(old.data + at, kBlockHeadSize + payload);
        }
        at += kBlockHeadSize + payload;
    }
    uint32_t count = readU32(old.data + kCountOffset);
    for (int dno = 1; dno <= kDnoCount; ++dno) {
        if (!isStaged(dno) || replaced[dno]) continue;
        if (!appendStagedBlock(image, dno)) return saveOutOfMemory();
        ++count;
    }
    writeU32(image.data + kCountOffset, count);
    return image.size <= UINT32_MAX ? 0 : saveOutOfMemory();
}

// The new content of an existing file.
int updateFile(const SaveFileName& file, SaveBytes& image) {
    SaveBytes old;
    const SaveFileRead read = readSaveFile(file, old);
    if (read == SaveFileRead::kNoMemory) return saveOutOfMemory();
    if (read != SaveFileRead::kRead) return reportScriptErrorPlain(ErrorCode::SaveFileNotCreated, Severity::Stop);
    if (old.size < kSaveBlocksStart || std::memcmp(old.data, kSaveMagic, 4) != 0)
        return reportScriptErrorPlain(ErrorCode::SaveFileMalformed, Severity::Stop);
    if (readU32(old.data + 4) != kSaveVersion)
        return reportScriptErrorPlain(ErrorCode::SaveVersionMismatch, Severity::Stop);
    bool held = false;
    for (int dno = 1; dno <= kDnoCount && !held; ++dno)
        held = isStaged(dno) && readU32(old.data + directoryOffset(dno)) != 0;
    if (held) return rebuildFile(old, image);
    if (!image.reserve(old.size)) return saveOutOfMemory();
    image.size = 0;
    image.append(old.data, old.size);
    return appendToFile(image);
}

}  // namespace

int resolveSaveFileName(std::string_view scriptName, SaveFileName& file) {
    std::string name = foldPathCase(scriptName);
    replaceChar(name, '/', '\\');
    if (name.size() > kLongestName) return reportScriptErrorPlain(ErrorCode::SaveNameTooLong, Severity::Stop);
    if (findChar(name, '\\') != std::string::npos)
        return reportScriptErrorPlain(ErrorCode::SaveNameHasFolder, Severity::Stop);
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".sd") != 0) name += ".sd";
    // The name is one component of the folder: it can neither climb out of it nor name another.
    const std::string onDisk = sjisToUtf8(name);
    if (onDisk.find('/') != std::string::npos)
        return reportScriptErrorPlain(ErrorCode::SaveNameHasFolder, Severity::Stop);
    file.name = std::move(name);
    file.path = configuration.saveFolder.folder + onDisk;
    return 0;
}

int writeStagedToFile(const SaveFileName& file) {
    std::error_code ignored;
    SaveBytes& image = saveData.fileImage;
    image.size = 0;
    int built = 0;
    if (std::filesystem::exists(file.path, ignored)) {
        built = updateFile(file, image);
    } else {
        // The folder may not exist yet; when it cannot be made the write below says so.
        std::filesystem::create_directories(configuration.saveFolder.folder, ignored);
        built = buildNewFile(image);
    }
    if (built != 0) return -1;
    if (!writeFileAtomically(file.path, image.data, image.size))
        return reportScriptErrorPlain(ErrorCode::SaveFileNotCreated, Severity::Stop);
    discardStagedBlocks();
    return 0;
}

SaveFileRead readSaveFile(const SaveFileName& file, SaveBytes& bytes) {
    std::FILE* stream = openRegularFile(file.path);
    if (!stream) return SaveFileRead::kCannotOpen;
    SaveFileRead result = SaveFileRead::kCannotOpen;
    if (std::fseek(stream, 0, SEEK_END) == 0) {
        const long size = std::ftell(stream);
        if (size >= 0 && std::fseek(stream, 0, SEEK_SET) == 0) {
            if (!bytes.reserve(size_t(size) + 1)) {
                result = SaveFileRead::kNoMemory;
            } else if (std::fread(bytes.data, 1, size_t(size), stream) == size_t(size)) {
                bytes.size = size_t(size);
                result = SaveFileRead::kRead;
            }
        }
    }
    std::fclose(stream);
    return result;
}

}  // namespace qn
