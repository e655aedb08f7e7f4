#include "interp/script_timers.h"

namespace qn {

ScriptTimers scriptTimers;

}  // namespace qn
