/*
 * Refuses Photoshop documents outright, reporting PsdUnsupported without reading the data.
 */
#include "graphics/decode_psd.h"

#include "interp/errors.h"

namespace qn {

int refusePsd(const uint8_t*, size_t, DecodedImage& out) {
    return reportError(ErrorCode::PsdUnsupported, Severity::Stop, out.fileName);
}

}  // namespace qn
