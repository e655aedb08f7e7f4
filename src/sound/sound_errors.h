// The sound thread's errors, one list for the engine and the stream. Results carry them as
// "0 or a negative error code"; the "DEBUG Message" box shows the number without its sign.
// The Ogg and WAV readers' own refusals are listed with their readers.
#pragma once

namespace qn {

enum SoundError : int {
    // Starting, pausing and resuming a sound.
    kPlayFailed = -110,
    kPlayLoadedFailed = -120,
    kPauseNoBuffer = -410,
    kPauseCursorFailed = -420,
    kResumeNoBuffer = -430,
    kResumeFailed = -440,
    kPlayOpenFailed = -2010,

    // Opening a sound and its streaming buffer.
    kDataHeld = -1010,
    kFileUnreadable = -1020,
    kCarryExists = -1060,
    kCarryUnallocated = -1070,
    kHalfExists = -1080,
    kHalfUnallocated = -1090,
    kBufferNotCreated = -1120,
    kLoopSeekFailed = -2020,

    // Following the play position and refilling the buffer.
    kTrackNoBuffer = -310,
    kTrackCursorFailed = -320,
    kRefillNoBuffer = -330,
    kRefillCursorFailed = -340,
    kRefillOpenFailed = -3010,
    kRefillSeekFailed = -3020,
    kBufferLockFailed = -3040,
    kOggHole = -90001,
    kOggBadLink = -90002,
};

}  // namespace qn
