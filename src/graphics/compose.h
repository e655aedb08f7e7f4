// The compositor: blends the drawn layers of a layer set, in order, into a CG, only inside the
// dirty rectangle, a band of rows per worker. With direct window composition (the default) the
// layers of a window are blended straight into the window's root picture, whatever set they
// belong to; otherwise each layer set is composed into its own CG and then blended into its
// parent as an opaque layer.
#pragma once

#include "graphics/blend_rows.h"
#include "interp/task_tree.h"

namespace qn {

// Composes the root layer set of window `windowIndex` when something below it changed. The
// caller has checked that the window shows the root. 0, or -1 after a report.
int composeWindowRoot(TaskNode* root, int windowIndex);

// Composes a layer set's children into its own CG over its whole area, never directly into a
// window. 0, or -1 after a report.
int composeLayerSet(TaskNode* node);

// The kernel set the compositor uses: the vector set when the processor has it and `allowVector`,
// else the portable one. Builds the blend tables on first use.
void selectKernels(bool allowVector);
const BlendKernels& activeKernels();

}  // namespace qn
