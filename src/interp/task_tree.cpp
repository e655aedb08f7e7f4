#include "interp/task_tree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/murmur_hash.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "interp/errors.h"

namespace qn {

namespace {

constexpr uint32_t kNameKeyMask = 0x7FFFFFFFu;

inline uint32_t keyOf(const char* name, size_t length, bool isGroup) {
    return (murmurHash2(name, length) & kNameKeyMask) | (isGroup ? kGroupKeyBit : 0);
}

// Equality of `length` bytes, sizeof(Word) ≤ length ≤ 2·sizeof(Word): one load from each
// end, overlapping in the middle.
template <typename Word>
inline bool sameEnds(const char* a, const char* b, size_t length) {
    Word a0, b0, a1, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + length - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + length - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Byte equality of two names without a library call for the usual lengths.
inline bool sameBytes(const char* a, const char* b, size_t length) {
    if (length > 16) return std::memcmp(a, b, length) == 0;
    if (length >= 8) return sameEnds<uint64_t>(a, b, length);
    if (length >= 4) return sameEnds<uint32_t>(a, b, length);
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

inline bool nameEquals(const TaskNode* node, const char* name, size_t length) {
    return node->name.size() == length && sameBytes(node->name.data(), name, length);
}

// The end of the path component starting at `from`: the next '/' or the end of the path.
// Double-byte characters count as a whole. A trail byte is 0x40 or above, so a '/' can only be
// swallowed by a lead byte directly before it (a malformed character); only then is the
// component walked character by character.
inline size_t componentEnd(std::string_view path, size_t from) {
    const void* slash = std::memchr(path.data() + from, '/', path.size() - from);
    if (!slash) return path.size();
    size_t end = static_cast<size_t>(static_cast<const char*>(slash) - path.data());
    if (end > from && isLeadByte(static_cast<uint8_t>(path[end - 1]))) {
        end = from;
        while (end < path.size() && path[end] != '/') end += charLength(path, end);
    }
    return end;
}

// Groups are looked up in the child list, which is short for groups in practice; the key
// index serves the leaves, of which a group may hold thousands.
TaskNode* findInList(const TaskNode* parent, const char* name, size_t length, uint32_t key, uint32_t keyMask) {
    for (TaskNode* child = parent->firstChild; child; child = child->nextSibling) {
        if ((child->key & keyMask) == key && nameEquals(child, name, length)) return child;
    }
    return nullptr;
}

// The key of a group child is determined by its name, so comparing the name alone (after the
// group flag) finds the same child as comparing key and name, without hashing the component.
TaskNode* findGroupChild(const TaskNode* parent, const char* name, size_t length) {
    for (TaskNode* child = parent->firstChild; child; child = child->nextSibling) {
        if (child->isGroup && nameEquals(child, name, length)) return child;
    }
    return nullptr;
}

// The first entry of the bucket [start, end) whose key is not below `key`.
//
// Small buckets are scanned. A scan stops at a place no branch predictor can guess, and in a
// large bucket that miss costs more than the comparisons, so there the key's next byte tells
// roughly how far into the bucket it falls (keys are hashes, spread evenly), the eight entries
// around that point are compared at once without branches, and only when the answer lies
// outside them is the bucket scanned after all.
int firstNotBelow(const ChildIndex* index, int start, int end, uint32_t key) {
    constexpr int kWindow = 8;
    const int count = end - start;
    if (count > kWindow / 2) {
        const auto guess = static_cast<int>((((key >> 16) & 0xFF) * static_cast<uint32_t>(count)) >> 8);
        int window = std::max(start, std::min(start + guess - kWindow / 2, end - kWindow));
        window = std::min(window, kMaxIndexedChildren - kWindow);  // keys below `start` are smaller anyway
        const int inBucket = end - window;
        // The entry found lies in the window: fetch its node pointers while the keys compare.
        __builtin_prefetch(&index->childByKey[window]);
        __builtin_prefetch(&index->childByKey[window + kWindow - 1]);
        int smaller = 0;
        for (int j = 0; j < kWindow; ++j) smaller += (j < inBucket) & (index->childKeys[window + j] < key);
        const bool nothingSmallerBefore = smaller > 0 || window <= start;
        const bool nothingBiggerAfter = smaller < kWindow || window + kWindow >= end;
        if (nothingSmallerBefore && nothingBiggerAfter) return window + smaller;
    }
    int i = start;
    while (i < end && index->childKeys[i] < key) ++i;
    return i;
}

TaskNode* findInIndex(const TaskNode* parent, const char* name, size_t length, uint32_t key) {
    const ChildIndex* index = parent->index.get();
    if (!index) return nullptr;
    const uint32_t bucket = key >> 24;
    const int end = index->bucketStart[bucket] + index->bucketCount[bucket];
    int i = firstNotBelow(index, index->bucketStart[bucket], end, key);
    // Among equal keys (a hash collision, or a name used twice) the first equal name wins.
    for (; i < end && index->childKeys[i] == key; ++i) {
        TaskNode* child = index->childByKey[i];
        if (nameEquals(child, name, length)) return child;
    }
    return nullptr;
}

// Walks every component of `path` but the last through group children. Returns the parent
// the last component belongs to and sets `lastStart` to where that component starts, or
// returns null when a component is not an existing group (with a report when `report` is set).
template <bool report>
TaskNode* walkToParent(TaskNode* root, std::string_view path, size_t* lastStart) {
    TaskNode* node = root;
    size_t start = 0;
    for (;;) {
        const size_t end = componentEnd(path, start);
        if (end == path.size()) {
            *lastStart = start;
            return node;
        }
        TaskNode* group = findGroupChild(node, path.data() + start, end - start);
        if (!group) {
            if constexpr (report) {
                const std::string text(path.substr(start, end - start));
                reportError(ErrorCode::NoSuchGroup, Severity::Stop, text.c_str());
            }
            return nullptr;
        }
        node = group;
        start = end + 1;
    }
}

// Appends the names from the root down to `node`, '/' between them.
void appendNodePath(const TaskNode* node, std::string& path) {
    if (!node || !node->parent) return;
    appendNodePath(node->parent, path);
    if (node->parent->parent) path += '/';
    path += node->name;
}

// The path of a node for messages: ':' (the root) followed by the names from the root down.
std::string nodePathForMessage(const TaskNode* node) {
    std::string path = ":";
    appendNodePath(node, path);
    return path;
}

void reportIndexFull(const TaskNode* parent) {
    static const std::string format = utf8ToSjis("[%s]の下に作成できるノードは %d 個までです。");
    const std::string path = nodePathForMessage(parent);
    reportErrorText(Severity::Stop, format.c_str(), path.c_str(), kMaxIndexedChildren);
}

// Index insertion: the new entry goes before the first key of its bucket that is not smaller,
// so among equal keys the newest comes first.
void insertIntoIndex(ChildIndex* index, TaskNode* node) {
    const uint32_t key = node->key;
    const uint32_t bucket = key >> 24;
    int position = index->bucketStart[bucket] > 0 ? index->bucketStart[bucket] - 1 : 0;
    const int end = index->bucketStart[bucket] + index->bucketCount[bucket];
    while (position < end && index->childKeys[position] < key) ++position;
    const int count = index->indexCount;
    std::memmove(&index->childKeys[position + 1], &index->childKeys[position],
                 sizeof(uint32_t) * static_cast<size_t>(count - position));
    std::memmove(&index->childByKey[position + 1], &index->childByKey[position],
                 sizeof(TaskNode*) * static_cast<size_t>(count - position));
    index->childKeys[position] = key;
    index->childByKey[position] = node;
    for (uint32_t b = bucket + 1; b <= 256; ++b) ++index->bucketStart[b];
    ++index->bucketCount[bucket];
    ++index->indexCount;
}

// Puts `node` into its parent's child list after every sibling whose order is not greater.
void insertIntoList(TaskNode* parent, TaskNode* node) {
    TaskNode* before = parent->lastChild;
    while (before && before->order > node->order) before = before->prevSibling;
    node->prevSibling = before;
    node->nextSibling = before ? before->nextSibling : parent->firstChild;
    if (node->nextSibling) {
        node->nextSibling->prevSibling = node;
    } else {
        parent->lastChild = node;
    }
    if (before) {
        before->nextSibling = node;
    } else {
        parent->firstChild = node;
    }
    ++parent->childCount;
}

void removeFromList(TaskNode* parent, TaskNode* node) {
    if (node->prevSibling) {
        node->prevSibling->nextSibling = node->nextSibling;
    } else {
        parent->firstChild = node->nextSibling;
    }
    if (node->nextSibling) {
        node->nextSibling->prevSibling = node->prevSibling;
    } else {
        parent->lastChild = node->prevSibling;
    }
    node->prevSibling = nullptr;
    node->nextSibling = nullptr;
    --parent->childCount;
}

}  // namespace

uint32_t nameKey(std::string_view name) { return murmurHash2(name.data(), name.size()) & kNameKeyMask; }

TaskNode* createRoot() {
    auto* root = new (std::nothrow) TaskNode;
    if (!root) {
        reportError(ErrorCode::OutOfMemory, Severity::Stop);
        return nullptr;
    }
    root->isGroup = 1;
    root->key = kGroupKeyBit;
    return root;
}

void destroyNode(TaskNode* node) {
    if (!node) return;
    TaskNode* child = node->firstChild;
    while (child) {
        TaskNode* next = child->nextSibling;
        destroyNode(child);
        child = next;
    }
    delete node;
}

TaskNode* resolveParent(TaskNode* root, const char* path, const char** lastComponent) {
    size_t lastStart = 0;
    TaskNode* parent = walkToParent<true>(root, path, &lastStart);
    if (parent) *lastComponent = path + lastStart;
    return parent;
}

TaskNode* createNode(TaskNode* root, const char* path, bool isGroup, int64_t order) {
    if (!path) {
        reportError(ErrorCode::NoNameGiven, Severity::Stop);
        return nullptr;
    }
    const std::string_view fullPath(path);
    size_t lastStart = 0;
    TaskNode* parent = walkToParent<true>(root, fullPath, &lastStart);
    if (!parent) return nullptr;
    const char* name = path + lastStart;
    const size_t length = fullPath.size() - lastStart;
    if (parent->index && parent->index->indexCount >= kMaxIndexedChildren) {
        reportIndexFull(parent);
        return nullptr;
    }
    if (!parent->index) {
        parent->index.reset(new (std::nothrow) ChildIndex());
        if (!parent->index) {
            reportError(ErrorCode::OutOfMemory, Severity::Stop);
            return nullptr;
        }
    }
    auto* node = new (std::nothrow) TaskNode;
    if (!node) {
        reportError(ErrorCode::OutOfMemory, Severity::Stop);
        return nullptr;
    }
    node->name.assign(name, length);
    node->key = keyOf(name, length, isGroup);
    node->isGroup = isGroup ? 1 : 0;
    node->order = order;
    node->parent = parent;
    insertIntoIndex(parent->index.get(), node);
    insertIntoList(parent, node);
    return node;
}

TaskNode* findNode(TaskNode* root, std::string_view path, int mode) {
    if (!root) return nullptr;
    // The usual lookup names a leaf right under `root`: one pass hashes the name and shows that
    // it has no '/' (a trail byte is never '/', so a name without one is a single component).
    uint32_t hash = 0;
    if (mode == kFindLeaf && murmurHash2Without(path.data(), path.size(), '/', &hash))
        return findInIndex(root, path.data(), path.size(), hash & kNameKeyMask);
    size_t lastStart = 0;
    TaskNode* parent = walkToParent<false>(root, path, &lastStart);
    if (!parent) return nullptr;
    const char* name = path.data() + lastStart;
    const size_t length = path.size() - lastStart;
    switch (mode) {
        case kFindLeaf: return findInIndex(parent, name, length, keyOf(name, length, false));
        case kFindGroup: return findGroupChild(parent, name, length);
        default: return findInList(parent, name, length, keyOf(name, length, false), kNameKeyMask);
    }
}

TaskNode* findNode(TaskNode* root, const char* path, int mode) {
    return path ? findNode(root, std::string_view(path), mode) : nullptr;
}

TaskNode* childAt(TaskNode* parent, int k) {
    if (k < 1 || k > parent->childCount) return nullptr;
    // Walk from the nearer end; the run loop asks for children from the back of the list.
    if (k > parent->childCount / 2) {
        TaskNode* child = parent->lastChild;
        for (int i = parent->childCount; i > k; --i) child = child->prevSibling;
        return child;
    }
    TaskNode* child = parent->firstChild;
    for (int i = 1; i < k; ++i) child = child->nextSibling;
    return child;
}

void setOrder(TaskNode* node, int64_t order) {
    TaskNode* parent = node->parent;
    if (!parent) {
        node->order = order;
        return;
    }
    removeFromList(parent, node);
    node->order = order;
    insertIntoList(parent, node);
}

void unlinkNode(TaskNode* parent, TaskNode* node) {
    removeFromList(parent, node);
    node->parent = nullptr;
}

void removeFromIndex(TaskNode* parent, TaskNode* node) {
    ChildIndex* index = parent->index.get();
    if (!index) return;
    const uint32_t key = node->key;
    const uint32_t bucket = key >> 24;
    const int start = index->bucketStart[bucket];
    const int end = start + index->bucketCount[bucket];
    int position = start;
    while (position < end && !(index->childKeys[position] == key && index->childByKey[position] == node)) {
        ++position;
    }
    if (position == end) return;
    const int count = index->indexCount;
    std::memmove(&index->childKeys[position], &index->childKeys[position + 1],
                 sizeof(uint32_t) * static_cast<size_t>(count - position - 1));
    std::memmove(&index->childByKey[position], &index->childByKey[position + 1],
                 sizeof(TaskNode*) * static_cast<size_t>(count - position - 1));
    for (uint32_t b = bucket + 1; b <= 256; ++b) --index->bucketStart[b];
    --index->bucketCount[bucket];
    --index->indexCount;
}

}  // namespace qn
