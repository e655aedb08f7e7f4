#include "graphics/decode_qcg_packed.h"

#include "graphics/decode_qcg.h"
#include "graphics/worker_pool.h"
#include "interp/errors.h"
#include "resource/codec_libraries.h"

namespace qn {

namespace {

// One part: its packed bytes in the file and its place in the picture.
struct QcgPart {
    const uint8_t* packed;
    uint32_t packedSize;
    uint8_t* target;
    uint32_t unpackedSize;
    int32_t width;  // of the picture: WebP parts are pictures of whole rows
    bool unpacked;
};

// Each routine unpacks a part into exactly its place and says whether it succeeded; one whose
// plug-in is missing fails without calling it.
bool unpackZlib(const QcgPart& part) {
    if (!codecs.zlib.uncompress) return false;
    uint32_t length = part.unpackedSize;
    return codecs.zlib.uncompress(part.target, &length, part.packed, part.packedSize) == 0;
}

bool unpackSnappy(const QcgPart& part) {
    if (!codecs.snappy.uncompress) return false;
    uint32_t length = part.unpackedSize;
    return codecs.snappy.uncompress(part.packed, part.packedSize, part.target, &length) == 0;
}

// A WebP part holds the rows of its share of the picture, so its unpacked size must be a whole
// number of rows; the plug-in writes exactly width × rows pixels.
bool unpackWebp(const QcgPart& part) {
    if (!codecs.webp.loaded || part.width <= 0) return false;
    const uint32_t rowBytes = uint32_t(part.width) * 4;
    if (part.unpackedSize % rowBytes != 0) return false;
    const auto rows = int32_t(part.unpackedSize / rowBytes);
    return rows == 0 || codecs.webp.decode(part.packed, part.target, part.packedSize, part.width, rows) == 0;
}

struct QcgMethod {
    bool (*unpack)(const QcgPart& part);
    // The Snappy path names part 1 in its message whichever part failed.
    bool failureNamesFirstPart;
};
// By method number (method 0, stored, never comes here).
constexpr QcgMethod kMethods[] = {{nullptr, false}, {unpackZlib, false}, {unpackSnappy, true}, {unpackWebp, false}};
constexpr uint32_t kMethodCount = sizeof kMethods / sizeof kMethods[0];

struct UnpackJob {
    const QcgMethod* method;
    QcgPart parts[2];
};

// Worker 0 unpacks part 1 and worker 1 part 2; any further workers have nothing to do.
void unpackOnWorker(int worker, void* context) {
    auto* job = static_cast<UnpackJob*>(context);
    if (worker > 1) return;
    QcgPart& part = job->parts[worker];
    part.unpacked = job->method->unpack(part);
}

// Lays out both parts, checking that each lies inside the file and unpacks inside the picture
// (the remainder of a picture that the parts do not fill stays cleared). The number of the
// first part that does not fit, or 0.
int placeParts(const QcgHeader& header, const uint8_t* data, size_t size, uint8_t* pixels, QcgPart parts[2]) {
    const uint64_t pictureBytes = uint64_t(header.width) * header.height * 4;
    const uint64_t packedEnd1 = QCG_HEADER_SIZE + uint64_t(header.packedSize1);
    const uint64_t packedEnd2 = packedEnd1 + header.packedSize2;
    const uint64_t unpackedEnd2 = uint64_t(header.unpackedSize1) + header.unpackedSize2;
    if (packedEnd1 > size || header.unpackedSize1 > pictureBytes) return 1;
    if (packedEnd2 > size || unpackedEnd2 > pictureBytes) return 2;
    parts[0] = {data + QCG_HEADER_SIZE, header.packedSize1, pixels, header.unpackedSize1, int32_t(header.width), false};
    parts[1] = {data + packedEnd1,    header.packedSize2,    pixels + header.unpackedSize1,
                header.unpackedSize2, int32_t(header.width), false};
    return 0;
}

int reportPartFailure(int partNumber) {
    showMessage(errors.caption.c_str(), "Uncompress Status Error %d.", partNumber);
    return -1;
}

}  // namespace

int decodeQcg(const uint8_t* data, size_t size, DecodedImage& out) {
    const int stored = decodeQcgStored(data, size, out);
    if (stored != QCG_PACKED) return stored;

    const QcgHeader header = readQcgHeader(data);
    // A method without a codec cannot unpack its first part.
    if (header.method >= kMethodCount) return reportPartFailure(1);
    UnpackJob job{&kMethods[header.method], {}};
    if (allocateCg(&out.cg, int(header.width), int(header.height), true) != 0) return -1;
    if (const int misplaced = placeParts(header, data, size, out.cg.pixels, job.parts)) {
        return reportPartFailure(misplaced);
    }

    if (workerCount() > 1) {
        runOnWorkers(unpackOnWorker, &job);
    } else {
        unpackOnWorker(0, &job);
        if (job.parts[0].unpacked) unpackOnWorker(1, &job);
    }
    for (int part = 0; part < 2; ++part) {
        if (!job.parts[part].unpacked) return reportPartFailure(job.method->failureNamesFirstPart ? 1 : part + 1);
    }
    out.hasAlpha = true;
    return 0;
}

}  // namespace qn
