/*
 * Keeps two process-wide running totals, raised by the exported captures and never reset, so a
 * stretch is measured as the difference of two readings.
 */
#include "bench/support/bench_capture.h"

#include <atomic>

#include "contract/debug_capture.h"

namespace {
std::atomic<int64_t> g_wide{0};
std::atomic<int64_t> g_narrow{0};
}  // namespace

namespace bench {
int64_t CapturedWideLines() { return g_wide.load(); }
int64_t CapturedNarrowLines() { return g_narrow.load(); }
}  // namespace bench

extern "C" QOR_EXPORT void QOR_CALL QorDebugCaptureW(const WCHAR* text) {
  // Relaxed order suffices: the count publishes no other data.
  if (text != nullptr) g_wide.fetch_add(1, std::memory_order_relaxed);
}

extern "C" QOR_EXPORT void QOR_CALL QorDebugCaptureA(const char* text) {
  if (text != nullptr) g_narrow.fetch_add(1, std::memory_order_relaxed);
}
