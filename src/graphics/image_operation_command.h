// The image operation command (2): one image operation from a source layer into a destination
// layer, or on the source itself, chosen by the first operation argument given. Resizing,
// rotation, the pixel operations, painting, trimming, canvas changes, swaps and text.
#pragma once

namespace qn {

int imageOperationCommand();  // 2

}  // namespace qn
