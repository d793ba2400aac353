#include "shell/debug_print.h"

#include <cstdarg>
#include <memory>
#include <new>

#include "platform/kernel.h"
#include "platform/wide_format.h"

namespace qorlog {

void DebugPrintW(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    // Counting measures every piece of the line once; formatting then only copies them.
    const platform::WideLine line(format, args);
    const int count = line.Length();
    if (count > 0) {
      const size_t capacity = static_cast<size_t>(count) + 1;
      std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[capacity]);
      if (buffer != nullptr && line.WriteTo(buffer.get(), capacity) == count) {
        platform::OutputDebugStringW(buffer.get());
      }
    }
  } catch (const std::bad_alloc&) {
    // No memory for the line's pieces: nothing is written.
  }
  va_end(args);
}

}  // namespace qorlog
