// What the image decoders' fuzz targets share: the headless backend, error reports and message
// boxes swallowed, and one decode of the input into a fresh CG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/decoded_image.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "platform/headless/headless.h"

namespace qn {

// libFuzzer hands each input over in a heap block of exactly its size, so AddressSanitizer sees
// any read past its end. The headless backend keeps every message box it shows; a fresh one
// per input keeps that record from growing over a long run.
inline void decodeFuzzInput(int (*decoder)(const uint8_t*, size_t, DecodedImage&), const uint8_t* data, size_t size) {
    auto headless = std::make_unique<HeadlessBackend>();
    headless->setPrintMessages(false);
    installBackend(std::move(headless));
    interp.reset();
    errors.reset();
    errors.showDialog = [](const std::string&, const std::string&) {};
    DecodedImage image;
    decoder(data, size, image);
    releaseCg(&image.cg);
}

}  // namespace qn
