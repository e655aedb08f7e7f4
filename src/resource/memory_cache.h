// The memory cache's groups, filled by the file command: four groups of at most 512 files.
#pragma once

#include <cstdint>

namespace qn {

// Keeps the image (kind 0) or sound (kind 1) `name`, completed with its suffix as the media
// look-up does, in cache group `group` (0..3). A file the group already holds moves to the end
// of the group; otherwise it is read from where it was found and appended, the group's first
// entry giving way when the group is full. A name found nowhere is not cached. 0, or -1 after
// a reported failure.
int cacheMediaFile(int group, const char* name, int kind);

}  // namespace qn
