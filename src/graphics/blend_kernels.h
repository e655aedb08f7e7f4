// The kernel sets of the row routines: the portable one and the vector ones for x86-64, each
// producing exactly the portable set's bytes.
#pragma once

#include "graphics/blend_rows.h"

namespace qn {

// Null where the instruction set does not exist for this build. The AVX2 set may only be used
// when the processor has AVX2 (bestKernels checks).
const BlendKernels* sse2Kernels();
const BlendKernels* avx2Kernels();

// The fastest set this processor runs: AVX2, else SSE2, else the portable one.
const BlendKernels& bestKernels();

}  // namespace qn
