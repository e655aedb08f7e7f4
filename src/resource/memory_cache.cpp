/*
 * Keeps media files in one of the pipeline's memory cache groups. findMediaFile locates the file
 * and readLocatedResource reads it from the source where it was found. Each group is kept in order
 * of use: a repeated name moves to the end, and a full group drops its front entry. totalBytes
 * always equals the sum of the group's entry sizes.
 */
#include "resource/memory_cache.h"

#include <algorithm>
#include <string>

#include "base/shift_jis.h"
#include "resource/file_pipeline.h"

namespace qn {

int cacheMediaFile(int group, const char* name, int kind) {
    std::string found;
    uint8_t type = kTypeNone;
    ResourceLocation location;
    const int probed = findMediaFile(name, kind, found, type, &location);
    if (probed != 0) return probed < 0 ? -1 : 0;

    MemoryCacheGroup& cache = pipeline.cache[static_cast<size_t>(group)];
    auto& entries = cache.entries;
    auto held = std::find_if(entries.begin(), entries.end(),
                             [&](const MemoryCacheEntry& entry) { return sjisEqualIgnoringCase(entry.name, found); });
    if (held != entries.end()) {
        // Names are compared with sjisEqualIgnoringCase, so a different spelling of a held name is
        // not read again; the rotate keeps the front as the entry cached or requested longest ago.
        std::rotate(held, held + 1, entries.end());
        return 0;
    }

    if (readLocatedResource(location, found.c_str()) != 0) return -1;
    MemoryCacheEntry entry;
    entry.name = found;
    entry.bytes.assign(location.buffer.data, location.buffer.data + location.buffer.size);
    entry.type = type;
    // Eviction runs only after a successful read, so a failing read leaves the group untouched.
    if (entries.size() >= kCacheEntriesPerGroup) {
        cache.totalBytes -= entries.front().bytes.size();
        entries.erase(entries.begin());
    }
    cache.totalBytes += entry.bytes.size();
    entries.push_back(std::move(entry));
    return 0;
}

}  // namespace qn
