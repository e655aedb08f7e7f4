// A growable byte buffer from the C allocator, for save data: staged blocks, memory slots and
// the file images being built. Growing reports failure instead of throwing, so that every
// allocation whose size a save file or a script chose ends in the engine's own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/little_endian.h"

namespace qn {

struct SaveBytes {
    uint8_t* data = nullptr;
    size_t size = 0;      // bytes in use
    size_t capacity = 0;  // bytes allocated

    SaveBytes() = default;
    SaveBytes(SaveBytes&& other) noexcept : data(other.data), size(other.size), capacity(other.capacity) {
        other.data = nullptr, other.size = other.capacity = 0;
    }
    SaveBytes& operator=(SaveBytes&& other) noexcept {
        if (this != &other) {
            std::free(data);
            data = other.data, size = other.size, capacity = other.capacity;
            other.data = nullptr, other.size = other.capacity = 0;
        }
        return *this;
    }
    SaveBytes(const SaveBytes&) = delete;
    SaveBytes& operator=(const SaveBytes&) = delete;
    ~SaveBytes() { std::free(data); }

    // Makes room for at least `wanted` bytes, keeping the contents; false when memory ran out
    // (the buffer is then unchanged).
    bool reserve(size_t wanted) {
        if (wanted <= capacity) return true;
        void* grown = std::realloc(data, wanted);
        if (!grown) return false;
        data = static_cast<uint8_t*>(grown);
        capacity = wanted;
        return true;
    }
    // Room for `more` bytes after the end, growing by at least half so that appends stay cheap.
    bool reserveMore(size_t more) {
        if (more > SIZE_MAX - size) return false;
        if (size + more <= capacity) return true;
        const size_t doubled = capacity + capacity / 2;
        return reserve(size + more > doubled ? size + more : doubled);
    }
    bool append(const void* bytes, size_t length) {
        if (!reserveMore(length)) return false;
        if (length) std::memcpy(data + size, bytes, length);
        size += length;
        return true;
    }
    bool appendU32(uint32_t value) {
        if (!reserveMore(4)) return false;
        writeU32(data + size, value);
        size += 4;
        return true;
    }
    // Frees the memory.
    void release() { *this = SaveBytes{}; }
};

}  // namespace qn
