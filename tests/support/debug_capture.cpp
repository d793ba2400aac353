/*
 * Keeps one process-wide list of debug lines: two exported C functions append to it, and the
 * readers copy out of it, all under a single mutex. The two filtering readers work on the copy
 * that CapturedDebugLines returns, so they select and convert lines without holding the mutex.
 */
#include "tests/support/debug_capture.h"

#include <mutex>

#include "contract/debug_capture.h"

namespace testsupport {
namespace {
// A function-local static is built on first use, so a line written during another source file's
// static initialisation still finds a constructed mutex.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::vector<DebugLine>& Lines() {
  static std::vector<DebugLine> lines;
  return lines;
}
}  // namespace

std::vector<DebugLine> CapturedDebugLines() {
  std::lock_guard<std::mutex> guard(Lock());
  return Lines();
}

std::vector<std::string> CapturedWideLinesUtf8() {
  std::vector<std::string> out;
  for (const DebugLine& line : CapturedDebugLines()) {
    if (line.wide) out.push_back(platform::Utf16ToUtf8(line.wideText));
  }
  return out;
}

std::vector<std::string> CapturedNarrowLines() {
  std::vector<std::string> out;
  for (const DebugLine& line : CapturedDebugLines()) {
    if (!line.wide) out.push_back(line.narrowText);
  }
  return out;
}

void ClearDebugLines() {
  std::lock_guard<std::mutex> guard(Lock());
  Lines().clear();
  Lines().shrink_to_fit();  // and its memory, for tests that count the process's
}

}  // namespace testsupport

extern "C" QOR_EXPORT void QOR_CALL QorDebugCaptureW(const WCHAR* text) {
  std::lock_guard<std::mutex> guard(testsupport::Lock());
  testsupport::Lines().push_back({true, platform::WideString(text), {}});
}

extern "C" QOR_EXPORT void QOR_CALL QorDebugCaptureA(const char* text) {
  std::lock_guard<std::mutex> guard(testsupport::Lock());
  testsupport::Lines().push_back({false, {}, std::string(text)});
}
