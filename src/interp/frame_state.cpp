/*
 * Defines the one frame state and the one input state that the frame tick and the scripts share.
 */
#include "interp/frame_state.h"
#include "interp/input_state.h"

namespace qn {

FrameState frame;
InputState input;

}  // namespace qn
