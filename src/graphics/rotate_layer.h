// Turning a layer's picture about its centre by whole degrees, into a picture of the same size.
// A positive angle turns it anticlockwise on the screen; the corners that turn out of the
// picture are lost, and target pixels that no source pixel reaches are 0.
#pragma once

#include <cstdint>

#include "graphics/layer_state.h"

namespace qn {

enum RotateMethod : int {
    kRotateNearest = 11,           // the source pixel at the floor of the position
    kRotateNearestTruncated = 12,  // the source pixel at the position truncated towards zero
    kRotateFourNeighbour = 30,     // four source pixels mixed by the position's fractions
};

// Turns the source's whole picture by `degrees`; the result replaces the destination's CG (or
// the source's). Its hasAlpha is the source's for a multiple of 180 degrees, else 1. 0, or -1
// after a report (the allocation of the result); a method that does not exist and a source
// without a picture change nothing.
int rotateLayer(int method, TaskNode* source, TaskNode* destination, int64_t degrees);

}  // namespace qn
