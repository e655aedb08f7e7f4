#pragma once

namespace qn {

// The licence notices of the libraries the run time and its plug-ins are built with (UTF-8).
const char* licenceNotices();

}  // namespace qn
