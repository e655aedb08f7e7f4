// Staged save blocks and the memory slots. The save command stages one block per DNO (a block
// record: header and compressed payload), then writes every staged block at once to a save
// file or to one of the 500 memory slots, which hold the same layout as a save file. Staged
// blocks live until the next successful write or until they are discarded; memory slots live
// for the process and travel in a save file as the bundle, DNO 1024.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resource/save_bytes.h"
#include "resource/save_format.h"

namespace qn {

struct VariableRecord;

struct MemorySlot {
    SaveBytes bytes;  // `size` is the slot's used length
    size_t readPosition = 0;
};

struct SaveData {
    SaveBytes staged[kDnoCount + 1];  // by DNO; an empty buffer: nothing staged
    MemorySlot slots[kMemorySlotCount];
    // The one output buffer of every compression, at least 1 MiB, the plain form of the variable
    // being staged, and the image of the save file being written. Kept between saves, as the
    // staged blocks' buffers are, so that saving again allocates nothing.
    SaveBytes compressed;
    SaveBytes plain;
    SaveBytes fileImage;

    SaveData() = default;
    SaveData(const SaveData&) = delete;
    SaveData& operator=(const SaveData&) = delete;
    // Frees every staged block and empties every memory slot.
    void reset();
};

extern SaveData saveData;

inline bool isStaged(int dno) { return dno >= 1 && dno <= kDnoCount && saveData.staged[dno].size != 0; }

// Staging. Each returns 0, or -1 after showing "メモリ不足です." or "圧縮エラー."; a failed
// stage leaves nothing staged for the DNO.
// Kind 0: variable `number`, whole or only its element `element`.
int stageVariable(int dno, int32_t number, bool whole, int64_t element);
// Kind 2: every user variable of `group` and `type`, in variable-number order.
int stageVariableGroup(int dno, uint8_t group, uint8_t type);
// Kind 1: the plain form of a layer's picture (its size word, pixel byte count, record image
// and pixels), compressed as a zlib stream at level 9.
int stagePicture(int dno, const uint8_t* plain, size_t size);
// DNO 1024: the 500 memory slots, each compressed as a zlib stream at level 1.
int stageMemorySlotBundle();

// Shows "メモリ不足です." for memory that ran out while saving; returns -1.
int saveOutOfMemory();

void discardStagedBlock(int dno);
void discardStagedBlocks();

// Builds the staged blocks of DNO 1..1022 as the memory slot's whole content, then discards
// every staged block (1023 and 1024 never enter a slot). 0, or -1 after "メモリ不足です.".
int writeStagedToMemorySlot(int slot);

// The memory slot as a save image.
inline SaveImage memorySlotImage(int slot) {
    return {saveData.slots[slot].bytes.data, saveData.slots[slot].bytes.size};
}

}  // namespace qn
