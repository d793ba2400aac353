// printf-style formatting of wide (UTF-16) lines, the same on every target.
//
// The module's wide format texts use one conversion, "%s", which takes a zero-terminated WCHAR
// string (a null pointer formats as "(null)"), and "%%" for a percent sign. Any other conversion
// makes the format inapplicable. Thread-safe: no state.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <vector>

#include "contract/qor_abi.h"

namespace platform {

// Formats into `buffer` of `capacity` units (terminator included), cutting what does not fit and
// always terminating when capacity > 0. With a null buffer or capacity 0 nothing is written.
// Returns the length of the whole formatted line, cut or not, or -1 when the format cannot be
// applied.
int FormatWideV(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args);

// Length of a zero-terminated wide text.
size_t WideLength(const WCHAR* text);

// A format applied to its values once, for lines that are counted and then written: the pieces
// of the line (runs of the format text and the values) are found and measured by the
// constructor, so that writing the line copies them without scanning any text again. The values
// are borrowed: they must stay unchanged while the object lives. Not thread-safe.
class WideLine {
 public:
  // May throw std::bad_alloc (only for a format of more than eight pieces).
  WideLine(const WCHAR* format, va_list args);

  // The length of the whole line, or -1 when the format cannot be applied.
  int Length() const { return length_; }
  // Writes the line into `buffer` of `capacity` units, cut and terminated as FormatWideV does.
  // Returns Length().
  int WriteTo(WCHAR* buffer, size_t capacity) const;

 private:
  struct Piece {
    const WCHAR* units;
    size_t count;
  };
  void Add(const WCHAR* units, size_t count);

  // The module's lines have a few pieces: those live here, any further ones in `more_`.
  static constexpr size_t kInline = 8;
  Piece inline_[kInline];
  size_t inlineCount_ = 0;
  std::vector<Piece> more_;
  int length_ = -1;
};

}  // namespace platform
