#include "shell/debug_print.h"

#include <cstdarg>
#include <memory>
#include <new>

#include "platform/kernel.h"
#include "platform/wide_format.h"

void DebugPrintW(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  va_list counting;
  va_copy(counting, args);
  const int count = platform::FormatWideV(nullptr, 0, format, counting);
  va_end(counting);
  if (count <= 0) {
    va_end(args);
    return;
  }
  const size_t capacity = static_cast<size_t>(count) + 1;
  std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[capacity]);
  const int written =
      buffer != nullptr ? platform::FormatWideV(buffer.get(), capacity, format, args) : -1;
  va_end(args);
  if (written == count) platform::OutputDebugStringW(buffer.get());
}
