// printf-style formatting of wide (UTF-16) lines, the same on every target.
//
// The module's wide format texts use one conversion, "%s", which takes a zero-terminated WCHAR
// string (a null pointer formats as "(null)"), and "%%" for a percent sign. Any other conversion
// makes the format inapplicable. Thread-safe: no state.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/qor_abi.h"

namespace platform {

// Formats into `buffer` of `capacity` units (terminator included), cutting what does not fit and
// always terminating when capacity > 0. With a null buffer or capacity 0 nothing is written.
// Returns the length of the whole formatted line, cut or not, or -1 when the format cannot be
// applied.
int FormatWideV(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args);
int FormatWide(WCHAR* buffer, size_t capacity, const WCHAR* format, ...);

// Length of a zero-terminated wide text.
size_t WideLength(const WCHAR* text);

}  // namespace platform
