/*
 * Packs the variadic arguments into a va_list and forwards them with platform::kWholeLine.
 */
#include "shell/debug_print.h"

#include <cstdarg>

#include "platform/debug_line.h"

namespace qorlog {

void DebugPrintW(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  platform::DebugLineWV(platform::kWholeLine, format, args);
  va_end(args);
}

}  // namespace qorlog
