// The debug channel of every benchmark: the executable exports QorDebugCaptureW/A, so the
// platform layer (in-process, or inside the loaded module) hands each line to a capture that only
// counts it. A figure that includes a debug line therefore includes the module's formatting and
// the channel's dispatch, but no copy or storage of the line. Any thread.
#pragma once

#include <cstdint>

namespace bench {

// Wide and narrow lines captured since the process began.
int64_t CapturedWideLines();
int64_t CapturedNarrowLines();

}  // namespace bench
