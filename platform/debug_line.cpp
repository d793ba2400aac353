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

WideString AnsiVisible(const WCHAR* text) {
  WideString visible;
  if (text == nullptr) return visible;
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t at = 0; text[at] != 0;) {
    const bool pair = text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
                      text[at + 1] <= 0xDFFF;
    const int units = pair ? 2 : 1;
    // Every ANSI code page holds ASCII as it is.
    if (text[at] < 0x80 || AnsiCodePageHolds(text + at, units)) {
      visible.append(text + at, static_cast<size_t>(units));
    } else {
      for (int k = 0; k < units; ++k) {
        const unsigned unit = text[at + static_cast<size_t>(k)];
        visible += static_cast<WCHAR>('\\');
        visible += static_cast<WCHAR>('u');
        for (int shift = 12; shift >= 0; shift -= 4) {
          visible += static_cast<WCHAR>(kHex[(unit >> shift) & 0xF]);
        }
      }
    }
    at += static_cast<size_t>(units);
  }
  return visible;
}

void DebugLineNamingW(size_t bound, const WCHAR* format, const WCHAR* name) noexcept {
  try {
    const WideString visible = AnsiVisible(name);
    DebugLineW(bound, format, visible.c_str());
  } catch (...) {  // no memory for the visible form
    DebugLineW(bound, format, name);
  }
}

void DebugLineA(size_t bound, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  DebugLineAV(bound, format, args);
  va_end(args);
}

}  // namespace platform
