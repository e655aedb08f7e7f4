// The shared blocks through which the run time and `qncom qn` meet in development mode: their
// names and the fields of the link block.
#pragma once

#include <cstddef>

namespace qn {

// The link block and the data block. Each run of the run time uses its own names (these with
// its process id) and hands them to the compiler in its environment; a compiler told nothing
// uses these.
inline constexpr const char* kLinkBlockName = "/QUARNECompilerFileMapObject";
inline constexpr const char* kLinkDataName = "/QUARNECompilerFileMapObject2";
inline constexpr size_t kLinkBlockSize = 512;
inline constexpr const char* kLinkBlockVariable = "QN_LINK_BLOCK";
inline constexpr const char* kLinkDataVariable = "QN_LINK_DATA";

// The link block's fields, by byte offset. The run time writes the format number and the game
// folder; the compiler writes what it compiled and then sets kLinkCompiled; the run time makes
// the data block of the announced size and sets kLinkDataOpened, and the compiler fills it.
inline constexpr size_t kLinkCompiled = 0;    // uint32: 1 when the compiler is done
inline constexpr size_t kLinkDataOpened = 4;  // uint32: 1 when the data block exists
inline constexpr size_t kLinkSucceeded = 12;  // byte: 1 when the compilation had no errors
inline constexpr size_t kLinkFileCount = 16;  // uint32: files in the data block
inline constexpr size_t kLinkDataSize = 20;   // uint32: bytes of the data block
inline constexpr size_t kLinkFormat = 128;    // uint32: the run time's format number
inline constexpr size_t kLinkFolder = 132;    // the game folder, zero-padded
inline constexpr size_t kLinkFolderBytes = 260;

// Set in the compiler's environment when it must not open message boxes.
inline constexpr const char* kNoDialogsVariable = "QN_NO_DIALOGS";

}  // namespace qn
