#include "resource/codec_libraries.h"

#include "base/text_encoding.h"
#include "interp/errors.h"
#include "platform/platform.h"

namespace qn {

CodecLibraries codecs;

void CodecLibraries::reset() { *this = CodecLibraries{}; }

namespace {

std::string libraryPath(const std::string& dir, const char* file) {
    const std::string folder = dir.empty() ? std::string(".") : dir;
    return folder.back() == '/' ? folder + file : folder + '/' + file;
}

constexpr const char* kZlibFailureText = "QNZLB.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s";
// Both entry points report under the name of the first.
constexpr const char* kZlibMissingEntryText = "QNZLB_PRELOAD が見つかりません。";

// Opens a library of `dir`. When it does not open, `failureText` (UTF-8, with the error number
// and the reason as its two fields) is shown and the reason kept in `reason`; the loader gives
// no error number, so it is 0, and its reason text names the file and the cause.
LoadedLibrary* openOrReport(const std::string& dir, const char* file, const char* failureText,
                            std::string* reason = nullptr) {
    std::string why;
    LoadedLibrary* library = openLibrary(libraryPath(dir, file), &why);
    if (!library) showMessage("", utf8ToSjis(failureText).c_str(), 0, utf8ToSjis(why).c_str());
    if (reason) *reason = std::move(why);
    return library;
}

template <typename Fn>
bool bindEntry(LoadedLibrary* library, const char* name, Fn* entry) {
    *entry = reinterpret_cast<Fn>(librarySymbol(library, name));
    return *entry != nullptr;
}

// Binds an entry point; when the library lacks it, `missingText` (UTF-8) is shown.
template <typename Fn>
void bindOrReport(LoadedLibrary* library, const char* name, Fn* entry, const char* missingText) {
    if (!bindEntry(library, name, entry)) showMessage("", "%s", utf8ToSjis(missingText).c_str());
}

void bindZlib(const std::string& dir) {
    auto& zlib = codecs.zlib;
    zlib.library = openOrReport(dir, kQnzlbFile, kZlibFailureText, &zlib.failure);
    if (!zlib.library) return;
    zlib.loaded = true;
    bindOrReport(zlib.library, kQnzlbUncompressName, &zlib.uncompress, kZlibMissingEntryText);
    bindOrReport(zlib.library, kQnzlbCompressName, &zlib.compress, kZlibMissingEntryText);
}

void bindPng(const std::string& dir) {
    auto& png = codecs.png;
    png.library = openOrReport(dir, kQnpngFile, "QNPNG.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s");
    if (!png.library) return;
    png.loaded = true;
    bindOrReport(png.library, kQnpngPreloadName, &png.preload, "QNPNG_PRELOAD が見つかりません。");
    bindOrReport(png.library, kQnpngLoadName, &png.load, "QNPNG_LOAD が見つかりません。");
    bindOrReport(png.library, kQnpngEndName, &png.end, "QNPNG_END が見つかりません。");
    // The encoder serves picture saving only; without it saving PNG fails at the save.
    bindEntry(png.library, kQnpngSaveName, &png.save);
}

void bindSnappy(const std::string& dir) {
    auto& snappy = codecs.snappy;
    snappy.library = openOrReport(dir, kQnsnpFile, "QNSNP.DLL エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s");
    if (!snappy.library) return;
    snappy.loaded = true;
    // The length bound is bound without a test of its own.
    bindEntry(snappy.library, kQnsnpCompressedLengthName, &snappy.compressedLength);
    bindOrReport(snappy.library, kQnsnpCompressName, &snappy.compress, "QNSnp_Compress が見つかりません。");
    bindOrReport(snappy.library, kQnsnpUncompressedLengthName, &snappy.uncompressedLength,
                 "QNSnp_UncompressedLength が見つかりません。");
    bindOrReport(snappy.library, kQnsnpUncompressName, &snappy.uncompress, "QNSnp_Uncompress が見つかりません。");
}

}  // namespace

void bindCodecLibraries(const std::string& dir) {
    bindZlib(dir);
    bindPng(dir);
    bindSnappy(dir);
}

void bindWebpLibrary(const std::string& dir) {
    auto& webp = codecs.webp;
    webp.library = openLibrary(libraryPath(dir, kQnwbpFile), nullptr);
    if (!webp.library) return;
    // WebP counts as present only when every entry point is there, so that the WebP loader's
    // "not supported" path covers an incomplete library too instead of calling a missing entry.
    const bool version = bindEntry(webp.library, kQnwbpVersionName, &webp.version);
    const bool getInfo = bindEntry(webp.library, kQnwbpGetInfoName, &webp.getInfo);
    const bool decode = bindEntry(webp.library, kQnwbpDecodeName, &webp.decode);
    const bool encode = bindEntry(webp.library, kQnwbpEncodeName, &webp.encode);
    webp.loaded = version && getInfo && decode && encode;
}

int reportZlibMissing() {
    if (codecs.zlib.loaded) return reportErrorText(Severity::Stop, "%s", utf8ToSjis(kZlibMissingEntryText).c_str());
    return reportErrorText(Severity::Stop, utf8ToSjis(kZlibFailureText).c_str(), 0,
                           utf8ToSjis(codecs.zlib.failure).c_str());
}

void releaseCodecLibraries() {
    for (LoadedLibrary* library :
         {codecs.zlib.library, codecs.png.library, codecs.snappy.library, codecs.webp.library}) {
        if (library) closeLibrary(library);
    }
    codecs.reset();
}

}  // namespace qn
