/*
 * Plays a movie into a layer through a plug-in that is loaded again at each start. startTheora
 * reads the whole movie into memory and gives the decoders callbacks that read those bytes and
 * write frames into a buffer of 4-byte pixels held here. Each theoraStep turns the time since the
 * start into a frame number, has the plug-in decode that frame, and copies the buffer into the CG
 * of the layer found by its path. All of this state is in the one global layerMovie, so only one
 * layer movie exists at a time.
 */
#include "media/layer_movie.h"

#include <algorithm>
#include <cstring>

#include "base/text_encoding.h"
#include "base/trace.h"
#include "graphics/layer_state.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "platform/platform.h"

namespace qn {

// The one state that the callbacks below use; none of them takes a pointer to it.
LayerMovieState layerMovie;

namespace {

constexpr uint32_t kFramesPerSecond = 30;

// The plug-in reads the movie only through these.
uint32_t readMovieBytes(const uint8_t* data, uint8_t* destination, uint32_t offset, uint32_t count) {
    const auto size = static_cast<uint32_t>(layerMovie.movieData.size);
    // A read at or past the end gives 0 bytes, and a read that crosses the end is cut short: size
    // 1000, offset 990 and count 64 copy 10 bytes.
    if (offset >= size) return 0;
    count = std::min(count, size - offset);
    std::memcpy(destination, data + offset, count);
    return count;
}

uint32_t movieByteCount() { return static_cast<uint32_t>(layerMovie.movieData.size); }

// The plug-in asks for frame rows one at a time. A row outside the current height gives null, and
// so does every row after a failed or zero-height allocation.
uint8_t* frameRow(void*, int32_t row) {
    if (row < 0 || static_cast<size_t>(row) >= layerMovie.frameRows.size()) return nullptr;
    return layerMovie.frameRows[static_cast<size_t>(row)];
}

// The plug-in reports the frame size through this. An unchanged size keeps the buffer and its
// pixels; any other size reallocates it and returns allocateFrame's 0 or -1.
int32_t resizeFrame(void*, int32_t width, int32_t height) {
    if (width == layerMovie.frameWidth && height == layerMovie.frameHeight) return 0;
    return allocateFrame(width, height);
}

template <typename Fn>
bool bindExport(LoadedLibrary* library, const char* name, Fn* entry) {
    *entry = reinterpret_cast<Fn>(librarySymbol(library, name));
    return *entry != nullptr;
}

bool bindTheoraExports(TheoraLibrary& t) {
    LoadedLibrary* l = t.library;
    // An array rather than a chain of && makes every export get looked up and every entry get set,
    // to the symbol or to null, before the result is decided.
    const bool bound[] = {
        bindExport(l, kTheoraMovieCreateName, &t.movieCreate),
        bindExport(l, kTheoraMovieFreeName, &t.movieFree),
        bindExport(l, kTheoraMovieInitName, &t.movieInit),
        bindExport(l, kTheoraMovieLoadName, &t.movieLoad),
        bindExport(l, kTheoraMovieExistsName, &t.movieExists),
        bindExport(l, kTheoraMovieDecodeFrameName, &t.decodeFrame),
        bindExport(l, kTheoraMovieSetReversedName, &t.setReversed),
        bindExport(l, kTheoraMovieSetDecodeModeName, &t.setDecodeMode),
        bindExport(l, kTheoraMovieNowFrameName, &t.nowFrame),
        bindExport(l, kTheoraMovieTotalFrameName, &t.totalFrames),
        bindExport(l, kTheoraMovieTotalTimeName, &t.movieTotalTime),
        bindExport(l, kTheoraMovieInfoName, &t.movieInfo),
        bindExport(l, kTheoraMovieCommentName, &t.movieComment),
        bindExport(l, kTheoraSoundCreateName, &t.soundCreate),
        bindExport(l, kTheoraSoundFreeName, &t.soundFree),
        bindExport(l, kTheoraSoundInitName, &t.soundInit),
        bindExport(l, kTheoraSoundLoadName, &t.soundLoad),
        bindExport(l, kTheoraSoundExistsName, &t.soundExists),
        bindExport(l, kTheoraSoundDecodeSampleName, &t.decodeSample),
        bindExport(l, kTheoraSoundNowSampleName, &t.nowSample),
        bindExport(l, kTheoraSoundTotalSampleName, &t.totalSamples),
        bindExport(l, kTheoraSoundTotalTimeName, &t.soundTotalTime),
        bindExport(l, kTheoraSoundInfoName, &t.soundInfo),
        bindExport(l, kTheoraSoundCommentName, &t.soundComment),
    };
    return std::all_of(std::begin(bound), std::end(bound), [](bool b) { return b; });
}

void freeTheoraLibrary() {
    if (layerMovie.theora.library) closeLibrary(layerMovie.theora.library);
    layerMovie.theora = TheoraLibrary{};
}

// A library without every entry point is refused as one that did not load: calling a missing
// one would bring the game down.
bool loadTheoraLibrary() {
    // A handle left from an earlier load is closed first, so overwriting the field does not lose
    // it.
    freeTheoraLibrary();
    // An empty folder means the current one, and a missing trailing slash is added: "plugins"
    // becomes "plugins/" before the file name is appended.
    std::string folder = layerMovie.libraryFolder.empty() ? std::string(".") : layerMovie.libraryFolder;
    if (folder.back() != '/') folder += '/';
    layerMovie.theora.library = openLibrary(folder + kQnthrFile, nullptr);
    if (layerMovie.theora.library && bindTheoraExports(layerMovie.theora)) return true;
    freeTheoraLibrary();
    showMessage("", "%s", utf8ToSjis("DLLの読み込みに失敗しました。").c_str());
    return false;
}

}  // namespace

int32_t allocateFrame(int32_t width, int32_t height) {
    // The row pointers are dropped first. A return for zero or negative height therefore leaves
    // frameRow answering null, while frameBuffer keeps its old bytes.
    layerMovie.frameRows.clear();
    layerMovie.frameWidth = width;
    layerMovie.frameHeight = height;
    if (height <= 0) return 0;
    // Every allocation is noted, the 1 × 1 one at the start included. The note goes to the trace,
    // not to a message box: a box would stop the game at every movie start.
    traceLine("%s",
              utf8ToSjis("メモリ確保します. OGV_SX = " + std::to_string(width) + ", OGV_SY = " + std::to_string(height))
                  .c_str());
    // Four bytes a pixel, and a negative width counts as 0. For 320 × 240 each row is 1280 bytes,
    // the buffer is 307200 bytes and row 2 starts at byte 2560.
    const size_t rowBytes = static_cast<size_t>(std::max(width, 0)) * 4;
    try {
        layerMovie.frameBuffer.assign(rowBytes * static_cast<size_t>(height), 0);
        layerMovie.frameRows.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        layerMovie.frameBuffer = {};
        layerMovie.frameRows = {};
        showMessage("", utf8ToSjis("メモリ確保失敗. OGV_SX = %d, OGV_SY = %d").c_str(), width, height);
        return -1;
    }
    for (size_t row = 0; row < layerMovie.frameRows.size(); ++row)
        layerMovie.frameRows[row] = layerMovie.frameBuffer.data() + row * rowBytes;
    return 0;
}

bool startTheora(const std::string& name) {
    stopTheora();
    if (!loadTheoraLibrary()) return false;
    // The 1 × 1 frame gives the buffer an address to hand to movieLoad before the plug-in reports
    // the real size through resizeFrame.
    if (allocateFrame(1, 1) != 0 || readResource(name.c_str(), layerMovie.movieData) != 0) {
        stopTheora();
        return false;
    }
    const TheoraLibrary& t = layerMovie.theora;
    layerMovie.movieDecoder = t.movieCreate();
    t.setReversed(layerMovie.movieDecoder, 1);
    t.movieLoad(layerMovie.movieDecoder, layerMovie.movieData.data, readMovieBytes, movieByteCount,
                layerMovie.frameBuffer.data(), frameRow, resizeFrame, nullptr);
    layerMovie.soundDecoder = t.soundCreate();
    t.soundLoad(layerMovie.soundDecoder, layerMovie.movieData.data, readMovieBytes, movieByteCount);
    layerMovie.theoraTotal = t.totalFrames(layerMovie.movieDecoder);
    return true;
}

void theoraStep() {
    // This is an unsigned difference of millisecond ticks. 50 ms gives frame 1 (50 × 30 / 1000)
    // and 1000 ms gives frame 30; frames the clock skips over are not asked for.
    const uint32_t elapsed = backend().ticks() - layerMovie.theoraStart;
    layerMovie.theoraFrame = static_cast<int32_t>(elapsed * kFramesPerSecond / 1000);
    if (layerMovie.theoraFrame >= layerMovie.theoraTotal || !layerMovie.theora.library) {
        endLayerMovie();
        return;
    }
    // Any answer other than 1 leaves the layer showing the previous frame until a later step.
    if (layerMovie.theora.decodeFrame(layerMovie.movieDecoder, layerMovie.theoraFrame) != 1) return;
    TaskNode* node =
        layerMovie.theoraLayer.empty() ? nullptr : findNode(interp.layerRoot, layerMovie.theoraLayer, kFindAny);
    NodeState* record = node ? layerState(node) : nullptr;
    if (!record || !record->baseBuffer.pixels) return;
    // The rows go one after another from the CG's start; a CG smaller than the frame takes what
    // fits.
    const CgBuffer& cg = record->baseBuffer;
    const size_t capacity = static_cast<size_t>(cg.width) * 4 * static_cast<size_t>(cg.height);
    std::memcpy(cg.pixels, layerMovie.frameBuffer.data(), std::min(capacity, layerMovie.frameBuffer.size()));
    invalidateLayer(node);
}

void stopTheora() {
    const TheoraLibrary& t = layerMovie.theora;
    // The free entry points are in the plug-in, so the decoders are freed only while it is loaded,
    // and the library itself is closed last.
    if (t.library) {
        t.movieFree(layerMovie.movieDecoder);
        t.soundFree(layerMovie.soundDecoder);
    }
    layerMovie.movieDecoder = nullptr;
    layerMovie.soundDecoder = nullptr;
    layerMovie.frameBuffer = {};
    layerMovie.frameRows = {};
    layerMovie.frameWidth = 0;
    layerMovie.frameHeight = 0;
    layerMovie.movieData = FileBuffer{};
    freeTheoraLibrary();
}

void endLayerMovie() {
    // Beyond stopTheora, this also forgets the target layer and clears the playing flag.
    stopTheora();
    layerMovie.theoraLayer.clear();
    layerMovie.theoraPlaying = 0;
}

}  // namespace qn
