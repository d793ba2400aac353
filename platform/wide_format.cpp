#include "platform/wide_format.h"

namespace platform {

size_t WideLength(const WCHAR* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

int FormatWideV(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args) {
  if (format == nullptr) return -1;
  static const WCHAR kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  size_t length = 0;
  auto put = [&](WCHAR unit) {
    if (buffer != nullptr && length + 1 < capacity) buffer[length] = unit;
    ++length;
  };
  for (const WCHAR* p = format; *p != 0; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      put('%');
    } else if (*p == 's') {
      const WCHAR* value = va_arg(args, const WCHAR*);
      if (value == nullptr) value = kNull;
      for (; *value != 0; ++value) put(*value);
    } else {
      return -1;
    }
  }
  if (buffer != nullptr && capacity > 0) buffer[length < capacity ? length : capacity - 1] = 0;
  if (length > static_cast<size_t>(0x7FFFFFFF)) return -1;
  return static_cast<int>(length);
}

int FormatWide(WCHAR* buffer, size_t capacity, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatWideV(buffer, capacity, format, args);
  va_end(args);
  return result;
}

}  // namespace platform
