// Reading blocks back: a block is found in a save file's bytes or a memory slot, every length it
// claims is checked against what holds it before anything is allocated, and its payload is
// expanded and restored into variables (kinds 0 and 2) or handed on as a picture (kind 1).
#pragma once

#include <cstdint>

#include "resource/save_bytes.h"
#include "resource/save_format.h"
#include "resource/save_variables.h"

namespace qn {

struct SaveSource {
    SaveImage image;
    const char* name = "";  // the file's name, or "(mem)"
    bool memorySlot = false;
};

// The block of `dno`. 0, or -1 after reporting SaveFileMalformed (not a save image, or a block that does
// not lie inside it), SaveVersionMismatch (another version) or SaveBlockMissing (no such block).
int findSavedBlock(const SaveSource& source, int dno, BlockView& block);

// Expands a picture block (kind 1) into `plain`. 0, or -1 after "Uncompress Error." or a
// "[Load]" memory message.
int uncompressPicture(const SaveSource& source, int dno, const BlockView& block, SaveBytes& plain);

// Restores a variable block: kind 0 into `target` (with `target.number` 0, into the variable
// the block names, whole), kind 2 into the variables its items name, each whole. 0, or -1 after
// the report; variables restored before a failure keep their new values.
int restoreVariableBlock(const SaveSource& source, int dno, const BlockView& block, RestoreTarget target);

// Restores the memory slots from a bundle's payload (each slot with data is sized to its used
// length and its read position set to 0; a length of 0 empties it). 0, or -1 after showing
// "Load Error." for a damaged bundle or "[Load]メモリ不足エラーです。"; the slots restored
// before a failure keep their new contents.
int restoreMemorySlotBundle(const uint8_t* payload, size_t length);

// Shows "[Load]メモリ不足エラーです。"; returns -1.
int loadOutOfMemory();

}  // namespace qn
