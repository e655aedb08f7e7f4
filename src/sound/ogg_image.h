// Ogg Vorbis files are kept compressed in memory and decoded with libvorbisfile through
// callbacks that read the memory image.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>

#include "platform/audio_mixer.h"

namespace qn {

// A read position in a file held in memory.
struct OggImage {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Opens a decoder on the image from its start (ov_open_callbacks with the engine's read, seek,
// close and tell callbacks). Returns the library's result: 0 on success.
int openOggImage(OggVorbis_File* file, OggImage* image);

struct OggStreamInfo {
    PcmFormat format;  // 16-bit PCM with the stream's channels and rate
    int64_t lengthMs = 0;
};

enum OggOpenError : int {
    kOggNotRecognised = -1030,
    kOggNotSeekable = -1040,
    kOggChained = -1045,
    kOggNoInfo = -1050,
};

// Opens the image and checks that it is one seekable logical stream:
// 0 with `info` filled, or an OggOpenError. The decoder is closed again either way.
int inspectOggImage(const uint8_t* data, size_t size, OggStreamInfo* info);

}  // namespace qn
