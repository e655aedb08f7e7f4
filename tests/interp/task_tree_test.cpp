/*
 * Tests for the task tree. They check that each parent's sorted child index always agrees with its
 * linked child list, and that a parent refuses children past its limit. They also cover how slash
 * paths walk through groups without splitting multibyte characters, how equal orders queue, and
 * how resolvePath normalises names. Each TaskTreeTest gets a fresh root, and lookups go through
 * findNode with the leaf, group or any flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "interp/task_tree.h"
#include "interp_fixture.h"

namespace qn {
namespace {

// Every test builds under one root node that the fixture owns, and no test deletes that root
// itself.
class TaskTreeTest : public InterpTest {
protected:
    // The root is created after the base fixture is up, and it is destroyed before the base
    // fixture goes down, so the root's whole life sits inside the interpreter setup.
    void SetUp() override {
        InterpTest::SetUp();
        root = createRoot();
    }
    void TearDown() override {
        destroyNode(root);
        InterpTest::TearDown();
    }

    TaskNode* root = nullptr;
};

// The index must hold exactly the listed children, sorted, with bucket counters that agree.
void expectIndexConsistent(const TaskNode* parent) {
    // ASSERTs in this void helper only leave the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    const ChildIndex* index = parent->index.get();
    ASSERT_NE(index, nullptr);
    // The index count must equal the list count before any entry is read.
    ASSERT_EQ(index->indexCount, parent->childCount);
    std::set<const TaskNode*> listed;
    for (const TaskNode* child = parent->firstChild; child; child = child->nextSibling) listed.insert(child);
    std::set<const TaskNode*> indexed;
    // below[top + 1] counts the keys whose top byte is top, so a running sum at b gives the start
    // of bucket b. For example, keys with top bytes 0, 0 and 3 give below[1] = 2 and below[4] = 1.
    // From that, bucketStart is 0 at b = 0, 2 for b = 1..3, and 3 from b = 4 up to 256, while
    // bucketCount[0] = 2 and bucketCount[3] = 1.
    int below[258] = {};
    for (int i = 0; i < index->indexCount; ++i) {
        if (i > 0) {
            // Keys only need to be non-decreasing, because repeated names give equal keys.
            ASSERT_LE(index->childKeys[i - 1], index->childKeys[i]);
        }
        // Each slot's node must carry the very key stored beside it.
        ASSERT_EQ(index->childByKey[i]->key, index->childKeys[i]);
        indexed.insert(index->childByKey[i]);
        ++below[(index->childKeys[i] >> 24) + 1];
    }
    // Set equality, together with the count check above, means no child is missing, extra or
    // indexed twice.
    EXPECT_EQ(indexed, listed);
    int start = 0;
    for (int b = 0; b <= 256; ++b) {
        start += below[b];
        ASSERT_EQ(index->bucketStart[b], start) << "bucket " << b;
        if (b < 256) {
            ASSERT_EQ(index->bucketCount[b], below[b + 1]) << "bucket " << b;
        }
    }
}

// Random creation, re-ordering and deletion of leaves and groups whose names repeat, checked
// against a plain list: 600 names over 256 buckets share top bytes all the time, and names
// used twice give equal keys.
TEST_F(TaskTreeTest, IndexAndListAgreeWithModelUnderChurn) {
    // The model entry records what the tree should hold for one created node.
    struct Entry {
        std::string name;
        bool group;
        int64_t order;
        uint64_t sequence;  // creation or re-ordering time: equal orders keep this order
        // The creation time never changes, so a re-order does not affect which equal-named leaf
        // the index returns.
        uint64_t created;
        TaskNode* node;
    };
    std::vector<Entry> model;
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) names.push_back("n" + std::to_string(i * 7919));
    names.push_back("\x95\x5C");          // trail byte '\'
    names.push_back("\x83\x41\x83\x43");  // trail bytes 'A' and 'C'
    // A fixed seed makes the churn sequence repeat exactly on every run.
    std::mt19937 random(12345);
    uint64_t sequence = 0;

    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // The expected sibling order sorts by order and breaks ties by sequence, so the node created
    // or re-ordered most recently goes behind its equals.
    auto listOrder = [&] {
        std::vector<const Entry*> sorted;
        for (const Entry& e : model) sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
            return a->order != b->order ? a->order < b->order : a->sequence < b->sequence;
        });
        return sorted;
    };

    // Mostly creations, so that buckets grow past a dozen entries.
    for (int step = 0; step < 8000; ++step) {
        // Out of 20 outcomes, 0–12 create, 13–14 re-order and 15–19 delete; an empty model always
        // creates.
        const size_t action = pick(20);
        if (model.empty() || action < 13) {
            ++sequence;
            // About one creation in ten is a group, and orders fall in 0..19, so ties are
            // frequent.
            Entry e{
                names[pick(names.size())], pick(10) == 0, static_cast<int64_t>(pick(20)), sequence, sequence, nullptr};
            e.node = createNode(root, e.name.c_str(), e.group, e.order);
            ASSERT_NE(e.node, nullptr);
            model.push_back(e);
        } else if (action < 15) {
            Entry& e = model[pick(model.size())];
            e.order = static_cast<int64_t>(pick(20));
            // Setting an unchanged order still takes a new sequence, so the node moves behind its
            // equals.
            e.sequence = ++sequence;
            setOrder(e.node, e.order);
        } else {
            const size_t victim = pick(model.size());
            // Nodes are released on only about one deletion in four, so checks also run while
            // deleted nodes wait for release. The list and the index must already leave those
            // nodes out.
            deleteTask(model[victim].node);
            model.erase(model.begin() + static_cast<long>(victim));
            if (pick(4) == 0) releaseDeletedNodes();
        }

        // Every 50 steps the index is checked in full and the list is walked against the model's
        // order.
        if (step % 50 == 0) {
            ASSERT_NO_FATAL_FAILURE(expectIndexConsistent(root));
            const TaskNode* child = root->firstChild;
            for (const Entry* e : listOrder()) {
                ASSERT_EQ(child, e->node);
                child = child->nextSibling;
            }
            // The list must end exactly where the model ends.
            ASSERT_EQ(child, nullptr);
        }

        for (int probe = 0; probe < 2; ++probe) {
            const std::string& name = names[pick(names.size())];
            // Among equal names the index answers with the leaf created last; the list
            // searches with the first in list order.
            const Entry* newestLeaf = nullptr;
            const Entry* firstGroup = nullptr;
            const Entry* firstAny = nullptr;
            // A null b loses, so the first candidate always wins; the comparison matches
            // listOrder.
            auto before = [](const Entry* a, const Entry* b) {
                return !b || a->order < b->order || (a->order == b->order && a->sequence < b->sequence);
            };
            for (const Entry& e : model) {
                if (e.name != name) continue;
                // Leaves are compared by creation time, not by list position.
                if (!e.group && (!newestLeaf || e.created > newestLeaf->created)) newestLeaf = &e;
                if (e.group && before(&e, firstGroup)) firstGroup = &e;
                if (before(&e, firstAny)) firstAny = &e;
            }
            // kFindAny looks across leaves and groups alike and takes the first in list order.
            ASSERT_EQ(findNode(root, name.c_str(), kFindLeaf), newestLeaf ? newestLeaf->node : nullptr);
            ASSERT_EQ(findNode(root, name.c_str(), kFindGroup), firstGroup ? firstGroup->node : nullptr);
            ASSERT_EQ(findNode(root, name.c_str(), kFindAny), firstAny ? firstAny->node : nullptr);
        }
    }
    // None of this churn may produce an error report.
    EXPECT_TRUE(reports().empty());
}

TEST_F(TaskTreeTest, ParentHoldsAtMost4096IndexedChildren) {
    // A group inside a group: the report names it by its whole path.
    ASSERT_NE(createNode(root, "G", true, 0), nullptr);
    // Creating "G/H" walks into G, so H becomes a nested group.
    TaskNode* group = createNode(root, "G/H", true, 0);
    ASSERT_NE(group, nullptr);
    std::vector<std::string> names;
    // H is filled to exactly the limit; the leaf orders rise, so each new leaf lands last in the
    // list.
    for (int i = 0; i < kMaxIndexedChildren; ++i) {
        names.push_back("G/H/leaf" + std::to_string(i));
        ASSERT_NE(createNode(root, names.back().c_str(), false, i), nullptr);
        // Part-filled, the index ends inside the table: what lies beyond is no entry.
        if (i % 300 == 0) {
            // Every 300 insertions, all names so far must still be found.
            for (const std::string& name : names) ASSERT_NE(findNode(root, name, kFindLeaf), nullptr) << name;
        }
    }
    // One child past the limit is refused with one report, which names the parent's path and the
    // limit, and a quit request.
    EXPECT_EQ(createNode(root, "G/H/one_too_many", false, 0), nullptr);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].find("[:G/H]"), std::string::npos);
    EXPECT_NE(reports()[0].find("4096"), std::string::npos);
    EXPECT_EQ(interp.quitRequested, 1);
    // The refused creation leaves the child count at the limit, and the index still intact.
    EXPECT_EQ(group->childCount, kMaxIndexedChildren);
    ASSERT_NO_FATAL_FAILURE(expectIndexConsistent(group));
    for (const std::string& name : names) ASSERT_NE(findNode(root, name.c_str(), kFindLeaf), nullptr) << name;

    // A freed place can be taken again.
    deleteTask(findNode(root, "G/H/leaf7", kFindLeaf));
    releaseDeletedNodes();
    EXPECT_NE(createNode(root, "G/H/late", false, 0), nullptr);
    EXPECT_NE(findNode(root, "G/H/late", kFindLeaf), nullptr);
}

TEST_F(TaskTreeTest, PathsWalkGroupsAndKeepShiftJisCharactersWhole) {
    TaskNode* hyou = createNode(root, "\x95\x5C", true, 0);  // a group whose trail byte is '\'
    ASSERT_NE(hyou, nullptr);
    // The two-byte character stays whole, so the path splits only at the '/', and the leaf lands
    // inside the group.
    TaskNode* leaf = createNode(root, "\x95\x5C/\x83\x5C\x83\x41", false, 0);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->parent, hyou);
    EXPECT_EQ(findNode(root, "\x95\x5C/\x83\x5C\x83\x41", kFindLeaf), leaf);
    EXPECT_EQ(findNode(root, "\x95\x5C/\x83\x5C\x83\x41", kFindAny), leaf);

    // A lead byte swallows the byte after it, even a '/', and never the terminator.
    TaskNode* odd = createNode(root, "\x82/x", false, 0);
    ASSERT_NE(odd, nullptr);
    // "\x82/x" is a single component, because the lead byte takes the '/', so the node sits at the
    // root under that whole name.
    EXPECT_EQ(odd->parent, root);
    EXPECT_EQ(odd->name, "\x82/x");
    // A lone lead byte at the end of a path still makes a valid name.
    TaskNode* lone = createNode(root, "\x95\x5C/\x82", false, 0);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(findNode(root, "\x95\x5C/\x82", kFindLeaf), lone);

    // A leaf and a group may share a name; the group bit keeps them apart.
    TaskNode* leafG = createNode(root, "g", false, 0);
    TaskNode* groupG = createNode(root, "g", true, 0);
    EXPECT_EQ(findNode(root, "g", kFindLeaf), leafG);
    EXPECT_EQ(findNode(root, "g", kFindGroup), groupG);
    EXPECT_EQ(findNode(root, "g", kFindAny), leafG);
    // Walking a path takes the group "g", not the leaf of the same name.
    TaskNode* inGroup = createNode(root, "g/x", false, 0);
    EXPECT_EQ(inGroup->parent, groupG);

    // Every walked component must be a group: a leaf does not do.
    EXPECT_TRUE(reports().empty());
    // A lookup through a missing name or through a leaf returns null with no report.
    EXPECT_EQ(findNode(root, "n/x", kFindLeaf), nullptr);
    EXPECT_EQ(findNode(root, "\x82/x/y", kFindLeaf), nullptr);
    EXPECT_TRUE(reports().empty());
    // A creation through the leaf "x" is refused with a report and a quit request, unlike the
    // silent lookups above.
    EXPECT_EQ(createNode(root, "g/x/y", false, 0), nullptr);
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(interp.quitRequested, 1);

    // The flag is cleared so that the null-name case shows its own quit request.
    interp.quitRequested = 0;
    EXPECT_EQ(createNode(root, nullptr, false, 0), nullptr);
    EXPECT_EQ(interp.quitRequested, 1);
}

TEST_F(TaskTreeTest, EqualOrdersQueueBehindEachOther) {
    // a and b share order 5, c has order 1 and d has order 9, so creation order alone decides a
    // against b.
    TaskNode* a = createNode(root, "a", false, 5);
    TaskNode* b = createNode(root, "b", false, 5);
    TaskNode* c = createNode(root, "c", false, 1);
    TaskNode* d = createNode(root, "d", false, 9);
    // childAt counts from 1, and both 0 and one past the count give null.
    auto expectList = [&](std::vector<TaskNode*> expected) {
        std::vector<TaskNode*> actual;
        for (int k = 1; k <= root->childCount; ++k) actual.push_back(childAt(root, k));
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(childAt(root, root->childCount + 1), nullptr);
        EXPECT_EQ(childAt(root, 0), nullptr);
    };
    expectList({c, a, b, d});
    setOrder(a, 5);  // the same order again: behind its equals
    expectList({c, b, a, d});
    // d's new order equals c's, and d goes behind c because it is the newer mover.
    setOrder(d, 1);
    expectList({c, d, b, a});
    // Removing by hand takes unlinking from the list, removing from the index and destroying the
    // node; the checks below confirm that neither the lookup nor the index still sees b.
    unlinkNode(root, b);
    removeFromIndex(root, b);
    destroyNode(b);
    expectList({c, d, a});
    EXPECT_EQ(findNode(root, "b", kFindLeaf), nullptr);
    ASSERT_NO_FATAL_FAILURE(expectIndexConsistent(root));
}

struct PathCase {
    const char* name;
    const char* current;
    bool allowSpaces;
    const char* path;  // null: refused
    bool isGroup;
};

// The names resolve by these rules: a leading ':' drops the current path, and a leading '/' is
// skipped. A trailing '/' marks a group and is dropped. "." vanishes, and ".." removes the
// previous component, stopping at the top. A final ".." and an empty component stay as names.
// Spaces are refused in any walked path, the current path included, unless allowSpaces is set.
const PathCase kPathCases[] = {
    {"abc", "", false, "abc", false},
    {"abc", "W0", false, "W0/abc", false},
    {"a b", "W0", false, "W0/a b", false},  // a plain name is taken as it is
    {"a/../b", "", false, "b", false},
    {"a/../b", "W0", false, "W0/b", false},
    {"x/", "W0", false, "W0/x", true},
    {"/x", "W0", false, "W0/x", false},
    {":x/y", "W0", false, "x/y", false},
    {":/x/", "W0", false, "x", true},
    {":", "W0", false, "", false},
    {"./x", "W0", false, "W0/x", false},
    {"a/./b/", "", false, "a/b", true},
    {"../x", "W0", false, "x", false},
    {"../../x", "W0", false, "x", false},
    {"a/b/..", "", false, "a/b/..", false},  // ".." ends the path: an ordinary name
    {"a//b", "", false, "a//b", false},
    {"name.3", "W0", false, "W0/name.3", false},
    {"\x95\x5C/\x83\x5C.x/", "", false, "\x95\x5C/\x83\x5C.x", true},
    {"x/a b", "", false, nullptr, false},
    {"x/a b", "", true, "x/a b", false},
    {"a b/../c", "", false, nullptr, false},
    {"x/y", "a b", false, nullptr, false},  // the current path is part of the walked path
};

TEST_F(InterpTest, ResolvePathFollowsTheNamingRules) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.current);
        // Each case starts clean and sends dialog text into reports, so a refusal shows exactly
        // one report and a quit request.
        reports().clear();
        errors.reset();
        errors.showDialog = [](const std::string&, const std::string& text) { reports().push_back(text); };
        interp.quitRequested = 0;
        const ResolvedPath resolved = resolvePath(c.name, c.current, c.allowSpaces);
        EXPECT_EQ(resolved.ok, c.path != nullptr);
        EXPECT_EQ(reports().size(), c.path ? 0u : 1u);
        if (!c.path) {
            EXPECT_EQ(interp.quitRequested, 1);
            continue;
        }
        EXPECT_EQ(resolved.path, c.path);
        EXPECT_EQ(resolved.isGroup, c.isGroup);
    }
}

TEST_F(TaskTreeTest, ResolvedNamesFindTheirNodes) {
    TaskNode* w0 = createNode(root, "W0", true, 0);
    TaskNode* a = createNode(root, "W0/a", true, 0);
    TaskNode* b = createNode(root, "W0/b", false, 0);
    // In W0, "a/../b" becomes W0/b, a leaf, so kFindLeaf finds b.
    ResolvedPath p = resolvePath("a/../b", "W0", false);
    EXPECT_EQ(findNode(root, p.path.c_str(), p.isGroup ? kFindGroup : kFindLeaf), b);
    // The trailing '/' marks a group, so the lookup takes the group a rather than any leaf named
    // a.
    p = resolvePath("a/", "W0", false);
    EXPECT_EQ(findNode(root, p.path.c_str(), p.isGroup ? kFindGroup : kFindLeaf), a);
    // ':' ignores the empty current path and the trailing '/' asks for a group, so the lookup
    // finds W0.
    p = resolvePath(":W0/", "", false);
    EXPECT_EQ(findNode(root, p.path.c_str(), p.isGroup ? kFindGroup : kFindLeaf), w0);
}

}  // namespace
}  // namespace qn
