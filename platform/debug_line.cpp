#include "platform/debug_line.h"

#include <cstdio>
#include <memory>
#include <new>

#include "platform/kernel.h"
#include "platform/wide_format.h"

namespace platform {
namespace {

// Lines up to this many units are made on the stack; longer ones in a buffer of their size.
constexpr size_t kStackUnits = 260;

// A buffer of `units` units: `local` when it is large enough, else one from the heap, held by
// `heap`; null when none can be had.
template <typename Unit>
Unit* BufferOf(size_t units, Unit (&local)[kStackUnits], std::unique_ptr<Unit[]>& heap) {
  if (units <= kStackUnits) return local;
  heap.reset(new (std::nothrow) Unit[units]);
  return heap.get();
}

}  // namespace

void DebugLineWV(size_t bound, const WCHAR* format, va_list args) noexcept {
  if (format == nullptr) return;
  try {
    // Counting measures every piece of the line once; writing then only copies them.
    const WideLine line(format, args);
    if (line.Length() <= 0) return;
    const size_t whole = static_cast<size_t>(line.Length()) + 1;
    const size_t capacity = bound == kWholeLine || bound > whole ? whole : bound;
    WCHAR local[kStackUnits];
    std::unique_ptr<WCHAR[]> heap;
    WCHAR* const buffer = BufferOf(capacity, local, heap);
    if (buffer == nullptr) return;
    line.WriteTo(buffer, capacity);
    if (buffer[0] != 0) OutputDebugStringW(buffer);
  } catch (...) {
    // No memory for the line's pieces: nothing is written.
  }
}

void DebugLineW(size_t bound, const WCHAR* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  DebugLineWV(bound, format, args);
  va_end(args);
}

void DebugLineAV(size_t bound, const char* format, va_list args) noexcept {
  if (format == nullptr) return;
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return;
  const size_t whole = static_cast<size_t>(length) + 1;
  const size_t capacity = bound == kWholeLine || bound > whole ? whole : bound;
  char local[kStackUnits];
  std::unique_ptr<char[]> heap;
  char* const buffer = BufferOf(capacity, local, heap);
  if (buffer == nullptr) return;
  std::vsnprintf(buffer, capacity, format, args);
  if (buffer[0] != '\0') OutputDebugStringA(buffer);
}

void DebugLineA(size_t bound, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  DebugLineAV(bound, format, args);
  va_end(args);
}

}  // namespace platform
