// The layer command (1): creates plain layers and layer sets, loads their pictures and sets
// every drawing field of a layer record. Also what the four drawing commands share: how a
// layer named in a command is found, and how a plain layer is made.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/layer_state.h"

namespace qn {

// A layer named by a command: a text argument, with a number argument appended as ".N",
// resolved against the layer tree's current path ("W0").
struct NamedLayer {
    bool ok = false;           // false after a path error was reported
    bool isSet = false;        // the name ends in "/": a layer set
    std::string path;          // below the layer root
    TaskNode* node = nullptr;  // null when there is no such layer
};
// `numberArgument` -1: the name has no number argument.
NamedLayer findNamedLayer(int textArgument, int numberArgument);

// Creates the plain layer `path` with the order key and a new record, or, with `sharedWith`,
// the record of that layer. Null after a report; no node is left behind then.
TaskNode* createPlainLayer(const std::string& path, int64_t orderKey, const TaskNode* sharedWith = nullptr);

// Takes a layer out of the tree and frees it with everything below it; the records go with
// their last node.
void freeLayerNode(TaskNode* node);

int layerCommand();  // 1

// Puts the drawing commands 1 to 4 into the command table.
void bindDrawingCommands();

}  // namespace qn
