// A sound's data and its streaming buffer: opening the file, seeking, refilling a half of the
// one-second buffer with decoded PCM (passes, loops, carry and silence included), and following
// the play position. Called by the sound thread under the critical section.
#pragma once

#include <cstdint>

#include "interp/task_tree.h"
#include "sound/sound_errors.h"
#include "sound/sound_record.h"

namespace qn {

// Reads the file (the silent "ROOT" node builds its own), works out its PCM format and length
// and creates the streaming buffer. 0 or a negative error code.
int openSound(TaskNode* node, SoundRecord& record);
// Creates the streaming buffer for data already held (after a pass count ended).
int createStreamBuffer(SoundRecord& record);
void releaseStreamBuffer(SoundRecord& record);
void releaseSoundData(SoundRecord& record);

// Positions the decoder at `startMs` (a start at or past the end plays from 0) and fills the
// first half of the buffer, ready to play. `openFailure` is the code of a decoder that cannot
// be opened. 0 or a negative error code.
int primeStream(SoundRecord& record, int32_t startMs, SoundError openFailure);

// Refills the half the player has left. 0 or a negative error code.
int refillStream(SoundRecord& record);
// Adds the cursor's advance to the position and completes passes; `stopped` is set when the
// play count has been reached and the node became idle. 0 or a negative error code.
int trackPosition(SoundRecord& record, bool* stopped);
// Adds the cursor's advance since the last look to the position (pausing).
int catchUpPosition(SoundRecord& record, SoundError missingBufferError, SoundError cursorError);

}  // namespace qn
