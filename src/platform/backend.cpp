#include "platform/platform.h"

namespace qn {

namespace {
std::unique_ptr<Backend> installed;
}

Backend& backend() { return *installed; }

void installBackend(std::unique_ptr<Backend> next) { installed = std::move(next); }

}  // namespace qn
