// Test-side capture of the debug-output channel.
//
// The test executable exports QorDebugCaptureW / QorDebugCaptureA (see contract/debug_capture.h),
// so every debug line of the module, whether linked in statically or loaded as a module, lands
// here. Thread-safe; lines are kept in the order they were written.
#pragma once

#include <string>
#include <vector>

#include "platform/utf.h"

namespace testsupport {

struct DebugLine {
  bool wide;
  platform::WideString wideText;  // for OutputDebugStringW
  std::string narrowText;         // for OutputDebugStringA (raw bytes)
};

// Every line captured so far.
std::vector<DebugLine> CapturedDebugLines();
// Only the wide lines, in UTF-8 (convenient for comparisons).
std::vector<std::string> CapturedWideLinesUtf8();
// Only the narrow lines, raw bytes.
std::vector<std::string> CapturedNarrowLines();
void ClearDebugLines();

}  // namespace testsupport
