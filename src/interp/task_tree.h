// The node of all four trees (layers "W0", tasks, sounds "S0", menus "M0"): a child list kept
// in `order`, a name keyed by a 31-bit MurmurHash2 with the group bit on top, and a key index
// over the children in 256 buckets by the key's top byte, so that leaves are found without
// walking the list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qn {

// The record a node carries: a task's ScriptContext, a layer's NodeState, a sound or a menu.
struct NodeRecord {
    virtual ~NodeRecord() = default;
};

constexpr int kMaxIndexedChildren = 4096;
constexpr uint32_t kGroupKeyBit = 0x80000000u;

// Sorted key index of a parent's children, allocated with the first child.
struct ChildIndex {
    uint32_t childKeys[kMaxIndexedChildren];
    struct TaskNode* childByKey[kMaxIndexedChildren];
    uint16_t bucketStart[257];  // entries whose key's top byte is below b
    uint16_t bucketCount[257];  // entries whose key's top byte equals b
    int32_t indexCount;
};

struct TaskNode {
    // The name comes first so that a lookup, which compares it, touches one cache line.
    std::string name;  // last component of the node's path; empty for roots
    uint32_t key = 0;  // kGroupKeyBit for groups | low 31 bits of the name hash
    TaskNode* firstChild = nullptr;
    TaskNode* lastChild = nullptr;
    TaskNode* prevSibling = nullptr;
    TaskNode* nextSibling = nullptr;
    TaskNode* parent = nullptr;
    std::unique_ptr<ChildIndex> index;
    int32_t childCount = 0;
    int64_t order = 0;
    uint8_t isGroup = 0;
    std::unique_ptr<NodeRecord> state;
};

// The 31-bit name key of a node (without the group bit).
uint32_t nameKey(std::string_view name);

// A fresh root (no name, no parent).
TaskNode* createRoot();
// Frees a node that is no longer in any tree, with its whole subtree and records.
void destroyNode(TaskNode* node);

// Creates the node named by the last component of `path` under the group that the other
// components name. Returns null after reporting: NoNameGiven for a null path, NoSuchGroup for a missing
// group, OutOfMemory when memory runs out, and a message when the parent is full.
TaskNode* createNode(TaskNode* root, const char* path, bool isGroup, int64_t order);
// The group that all components of `path` but the last name; null after reporting NoSuchGroup.
// `lastComponent` receives where the last component starts.
TaskNode* resolveParent(TaskNode* root, const char* path, const char** lastComponent);

enum FindMode : int { kFindLeaf = 0, kFindGroup = 1, kFindAny = 2 };
// Finds the node `path` names without reporting anything; null when there is none (or when
// the path is null).
TaskNode* findNode(TaskNode* root, std::string_view path, int mode);
TaskNode* findNode(TaskNode* root, const char* path, int mode);

// The k-th child (1-based) in list order; null when there are fewer.
TaskNode* childAt(TaskNode* parent, int k);
void setOrder(TaskNode* node, int64_t order);
void unlinkNode(TaskNode* parent, TaskNode* node);
void removeFromIndex(TaskNode* parent, TaskNode* node);

// Takes a task out of the tree. Its memory is released by releaseDeletedNodes, after the
// interpreter passes of the frame, because the deleting command may be running inside it.
void deleteTask(TaskNode* node);
void releaseDeletedNodes();

// Turns a name given in a command into a path relative to the tree's root.
struct ResolvedPath {
    std::string path;
    bool isGroup = false;
    bool ok = false;  // false after SpaceInName (a space where none is allowed)
};
ResolvedPath resolvePath(std::string_view name, std::string_view currentPath, bool allowSpaces);

}  // namespace qn
