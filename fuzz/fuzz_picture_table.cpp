// libFuzzer target: a picture table file as a layer attaches it: the layout checked, the
// entries unscrambled, then every entry's parts decoded as the JPEG pictures they hold.
#include <vector>

#include "fuzz_decoder.h"
#include "graphics/decode_jpeg.h"
#include "graphics/picture_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that AddressSanitizer sees reads past its end.
    std::vector<uint8_t> file(data, data + size);
    qn::PictureTableHeader header;
    if (!qn::readPictureTableHeader(file, header)) return 0;
    qn::unscramblePictureTable(file);
    for (uint32_t i = 0; i < header.count && i < 16; ++i) {
        const qn::PictureTableEntry entry = qn::pictureTableEntry(file, i);
        const int parts = header.hasSecondParts ? 2 : 1;
        for (int p = 0; p < parts; ++p) {
            const std::span<const uint8_t> part = p == 0 ? entry.first : entry.second;
            const std::vector<uint8_t> bytes(part.begin(), part.end());  // its own block, for the same reason
            qn::decodeFuzzInput(qn::decodeJpeg, bytes.data(), bytes.size());
        }
    }
    return 0;
}
