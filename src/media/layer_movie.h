// The layer movie: an Ogg Theora movie decoded frame by frame by the layer-movie plug-in into a
// layer's CG, paced by the frame tick at 30 frames a second. The plug-in is loaded for each
// movie and unloaded when it ends; its sound track is opened and never played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../plugins/movie_exports.h"
#include "resource/file_pipeline.h"

namespace qn {

struct LoadedLibrary;

struct TheoraLibrary {
    LoadedLibrary* library = nullptr;
    TheoraCreateFn movieCreate = nullptr;
    TheoraFreeFn movieFree = nullptr;
    TheoraInitFn movieInit = nullptr;
    TheoraMovieLoadFn movieLoad = nullptr;
    TheoraExistsFn movieExists = nullptr;
    TheoraDecodeFrameFn decodeFrame = nullptr;
    TheoraSetReversedFn setReversed = nullptr;
    TheoraSetDecodeModeFn setDecodeMode = nullptr;
    TheoraNowFrameFn nowFrame = nullptr;
    TheoraTotalFramesFn totalFrames = nullptr;
    TheoraTotalTimeFn movieTotalTime = nullptr;
    TheoraMovieInfoFn movieInfo = nullptr;
    TheoraCommentFn movieComment = nullptr;
    TheoraCreateFn soundCreate = nullptr;
    TheoraFreeFn soundFree = nullptr;
    TheoraInitFn soundInit = nullptr;
    TheoraSoundLoadFn soundLoad = nullptr;
    TheoraExistsFn soundExists = nullptr;
    TheoraDecodeSampleFn decodeSample = nullptr;
    TheoraNowSampleFn nowSample = nullptr;
    TheoraTotalSampleFn totalSamples = nullptr;
    TheoraTotalTimeFn soundTotalTime = nullptr;
    TheoraSoundInfoFn soundInfo = nullptr;
    TheoraCommentFn soundComment = nullptr;
};

struct LayerMovieState {
    std::string libraryFolder;  // where the plug-in is looked for (the run time's plug-in folder)
    uint8_t theoraPlaying = 0;
    // The layer that receives the frames, found again by its path at every step: a layer
    // deleted while the movie plays simply receives nothing.
    std::string theoraLayer;
    uint32_t theoraStart = 0;  // the clock at the start, in ms
    int32_t theoraFrame = 0;   // the frame last asked for
    int32_t theoraTotal = 0;
    TheoraLibrary theora;
    void* movieDecoder = nullptr;
    void* soundDecoder = nullptr;
    FileBuffer movieData;
    std::vector<uint8_t> frameBuffer;  // OGV_SX × OGV_SY pixels, top row first
    std::vector<uint8_t*> frameRows;
    int32_t frameWidth = 0;   // OGV_SX
    int32_t frameHeight = 0;  // OGV_SY
};

extern LayerMovieState layerMovie;

// Loads the plug-in and the movie `name` (folded, with '\\' separators) through the file read
// pipeline. False when it cannot start (the reason has been shown or reported).
bool startTheora(const std::string& name);
// Makes the frame buffer width × height: 0, or -1 after the failure message.
int32_t allocateFrame(int32_t width, int32_t height);
// The frame tick's step while a layer movie plays: asks for the frame the clock has reached and
// copies it into the layer; ends the movie past its last frame.
void theoraStep();
// Releases the decoders, the buffers and the plug-in.
void stopTheora();
// The slot-74 stop, also run when the engine shuts down.
void endLayerMovie();

}  // namespace qn
