#include "tests/support/format_wide.h"

#include <cstdarg>

#include "platform/wide_format.h"

namespace testsupport {

int FormatWide(WCHAR* buffer, size_t capacity, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = platform::FormatWideV(buffer, capacity, format, args);
  va_end(args);
  return result;
}

}  // namespace testsupport
