// The codec plug-in libraries: zlib streams (QNZLB), Snappy blocks (QNSNP), PNG (QNPNG) and
// WebP (QNWBP). They are bound once during start-up; callers test the entry point they need,
// which is null when its library or export is missing, and never call an absent one.
#pragma once

#include <string>

#include "../plugins/codec_exports.h"

namespace qn {

struct LoadedLibrary;

struct CodecLibraries {
    struct Zlib {
        LoadedLibrary* library = nullptr;
        bool loaded = false;
        std::string failure;  // why the library did not open (UTF-8), for the reads that need it
        QnzlbUncompressFn uncompress = nullptr;
        QnzlbCompressFn compress = nullptr;
    };
    struct Png {
        LoadedLibrary* library = nullptr;
        bool loaded = false;
        QnpngPreloadFn preload = nullptr;
        QnpngLoadFn load = nullptr;
        QnpngEndFn end = nullptr;
        QnpngSaveFn save = nullptr;
    };
    struct Snappy {
        LoadedLibrary* library = nullptr;
        bool loaded = false;  // start-up cannot go on without it
        QnsnpCompressedLengthFn compressedLength = nullptr;
        QnsnpCompressFn compress = nullptr;
        QnsnpUncompressedLengthFn uncompressedLength = nullptr;
        QnsnpUncompressFn uncompress = nullptr;
    };
    struct Webp {
        LoadedLibrary* library = nullptr;
        bool loaded = false;  // set only when all four entry points are bound
        QnwbpVersionFn version = nullptr;
        QnwbpGetInfoFn getInfo = nullptr;
        QnwbpDecodeFn decode = nullptr;
        QnwbpEncodeFn encode = nullptr;
    };

    Zlib zlib;
    Png png;
    Snappy snappy;
    Webp webp;

    // Forgets every binding without closing the libraries (see releaseCodecLibraries).
    void reset();
};

extern CodecLibraries codecs;

// Opens QNZLB, QNPNG and QNSNP, in that order, from the folder `dir`, binds their entry points
// and shows a message for each library that does not open and each entry point it lacks.
void bindCodecLibraries(const std::string& dir);
// Opens the optional QNWBP from `dir`; when it does not open, WebP stays off without a message.
void bindWebpLibrary(const std::string& dir);
// For a read that needs the zlib decompressor when it is not bound: reports, with the quitting
// flag, the message binding showed (the library that did not open and why, or its missing
// entry point). Returns -1.
int reportZlibMissing();
// Closes every library that is open and forgets the bindings.
void releaseCodecLibraries();

}  // namespace qn
