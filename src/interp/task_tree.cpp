#include "interp/task_tree.h"

#include <cstring>
#include <new>

#include "base/murmur_hash.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "interp/errors.h"

namespace qn {

namespace {

constexpr int32_t kErrorNoPath = 900020;
constexpr int32_t kErrorOutOfMemory = 100010;
constexpr int32_t kErrorNoSuchGroup = 100230;

constexpr uint32_t kNameKeyMask = 0x7FFFFFFFu;

inline uint32_t keyOf(const char* name, size_t length, bool isGroup) {
    return (murmurHash2(name, length) & kNameKeyMask) | (isGroup ? kGroupKeyBit : 0);
}

inline bool nameEquals(const TaskNode* node, const char* name, size_t length) {
    return node->name.size() == length && std::memcmp(node->name.data(), name, length) == 0;
}

// The end of the path component starting at `p`: the next '/' or the terminating zero. A
// double-byte character is stepped over whole; a lead byte right before the terminator stands
// alone, so the walk never passes the end.
inline const char* componentEnd(const char* p) {
    for (;;) {
        const auto c = static_cast<uint8_t>(*p);
        if (c == 0 || c == '/') return p;
        p += (isLeadByte(c) && p[1] != 0) ? 2 : 1;
    }
}

// Groups are looked up in the child list, which is short for groups in practice; the key
// index serves the leaves, of which a group may hold thousands.
TaskNode* findInList(const TaskNode* parent, const char* name, size_t length, uint32_t key,
                     uint32_t keyMask) {
    for (TaskNode* child = parent->firstChild; child; child = child->nextSibling) {
        if ((child->key & keyMask) == key && nameEquals(child, name, length)) return child;
    }
    return nullptr;
}

TaskNode* findGroupChild(const TaskNode* parent, const char* name, size_t length) {
    return findInList(parent, name, length, keyOf(name, length, true), 0xFFFFFFFFu);
}

TaskNode* findInIndex(const TaskNode* parent, const char* name, size_t length) {
    const ChildIndex* index = parent->index.get();
    if (!index) return nullptr;
    const uint32_t key = keyOf(name, length, false);
    const uint32_t bucket = key >> 24;
    // Keys are sorted, so the bucket holds the key's equals together; among equal keys (a hash
    // collision, or a name used twice) the first entry with an equal name wins.
    int i = index->bucketStart[bucket];
    const int end = i + index->bucketCount[bucket];
    while (i < end && index->childKeys[i] < key) ++i;
    for (; i < end && index->childKeys[i] == key; ++i) {
        TaskNode* child = index->childByKey[i];
        if (nameEquals(child, name, length)) return child;
    }
    return nullptr;
}

// Walks every component of `path` but the last through group children. Returns the parent
// the last component belongs to, or null when a component is not an existing group (with a
// report when `report` is set).
template <bool report>
TaskNode* walkToParent(TaskNode* root, const char* path, const char** lastComponent,
                       size_t* lastLength) {
    TaskNode* node = root;
    const char* component = path;
    for (;;) {
        const char* end = componentEnd(component);
        const auto length = static_cast<size_t>(end - component);
        if (*end == 0) {
            *lastComponent = component;
            *lastLength = length;
            return node;
        }
        TaskNode* group = findGroupChild(node, component, length);
        if (!group) {
            if constexpr (report) {
                const std::string text(component, length);
                reportError(kErrorNoSuchGroup, 1, text.c_str());
            }
            return nullptr;
        }
        node = group;
        component = end + 1;
    }
}

// The path of a node for messages: ':' (the root) followed by the names from the root down.
std::string nodePathForMessage(const TaskNode* node) {
    std::string path;
    for (; node && node->parent; node = node->parent) {
        path.insert(0, node->name);
        if (node->parent->parent) path.insert(0, "/");
    }
    return ":" + path;
}

void reportIndexFull(const TaskNode* parent) {
    static const std::string format =
        utf8ToSjis("[%s]の下に作成できるノードは %d 個までです。");
    const std::string path = nodePathForMessage(parent);
    reportErrorText(1, format.c_str(), path.c_str(), kMaxIndexedChildren);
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

uint32_t nameKey(std::string_view name) {
    return murmurHash2(name.data(), name.size()) & kNameKeyMask;
}

TaskNode* createRoot() {
    auto* root = new (std::nothrow) TaskNode;
    if (!root) {
        reportError(kErrorOutOfMemory, 1);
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
    size_t length = 0;
    return walkToParent<true>(root, path, lastComponent, &length);
}

TaskNode* createNode(TaskNode* root, const char* path, bool isGroup, int64_t order) {
    if (!path) {
        reportError(kErrorNoPath, 1);
        return nullptr;
    }
    const char* name = nullptr;
    size_t length = 0;
    TaskNode* parent = walkToParent<true>(root, path, &name, &length);
    if (!parent) return nullptr;
    if (parent->index && parent->index->indexCount >= kMaxIndexedChildren) {
        reportIndexFull(parent);
        return nullptr;
    }
    if (!parent->index) {
        parent->index.reset(new (std::nothrow) ChildIndex());
        if (!parent->index) {
            reportError(kErrorOutOfMemory, 1);
            return nullptr;
        }
    }
    auto* node = new (std::nothrow) TaskNode;
    if (!node) {
        reportError(kErrorOutOfMemory, 1);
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

TaskNode* findNode(TaskNode* root, const char* path, int mode) {
    if (!root || !path) return nullptr;
    const char* name = nullptr;
    size_t length = 0;
    TaskNode* parent = walkToParent<false>(root, path, &name, &length);
    if (!parent) return nullptr;
    switch (mode) {
        case kFindLeaf: return findInIndex(parent, name, length);
        case kFindGroup: return findGroupChild(parent, name, length);
        default: return findInList(parent, name, length, keyOf(name, length, false), kNameKeyMask);
    }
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
