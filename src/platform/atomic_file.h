// Files replaced whole without ever being seen half written: the new bytes go to a temporary
// file beside the old one, are flushed to the disk, and the temporary file is then renamed over
// the old one; the folder is flushed last so that the rename itself survives a power cut. Until
// the rename the old file stays exactly as it was, so a failed write (full disk, read-only
// folder) or a process killed at any point leaves either the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qn {

// Replaces (or creates) `path` with `size` bytes. False when the file could not be written;
// `why` then says what failed (UTF-8), the old file is untouched and no temporary file is left.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* why = nullptr);

// Test seam: every later atomic write fails, as a full disk would make it, once `byteOffset`
// bytes of its temporary file have been written. A negative offset turns the seam off.
void failAtomicWritesAt(int64_t byteOffset);

}  // namespace qn
