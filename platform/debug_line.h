// One way to write a line to the debug-output channel, wide or narrow, for every part of the
// module: a format text and its values become one line, handed to OutputDebugStringW or
// OutputDebugStringA in one call.
//
// `bound` is the line's buffer, in units (WCHARs or bytes), terminator included:
//   - kWholeLine: the whole line, however long; a buffer of its exact length is taken;
//   - n > 0: a longer line is cut to its first n - 1 units and written all the same.
// Wide formats take "%s" for a zero-terminated WCHAR string and "%%" (wide_format.h); narrow
// formats are printf's. Nothing is written when the format is null or cannot be applied, when the
// line is empty, or when no memory can be had for it. Raises nothing. Any thread.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "contract/qor_abi.h"
#include "platform/utf.h"

namespace platform {

inline constexpr size_t kWholeLine = 0;

void DebugLineW(size_t bound, const WCHAR* format, ...) noexcept;
void DebugLineWV(size_t bound, const WCHAR* format, va_list args) noexcept;
void DebugLineA(size_t bound, const char* format, ...) noexcept;
void DebugLineAV(size_t bound, const char* format, va_list args) noexcept;

// `text` (null: empty) with each character that the ANSI code page cannot hold written as
// \uXXXX, one for each of its UTF-16 units (upper-case hex), for the part of a line that names a
// path or a type: a debug viewer receives a wide line in that code page, which would put its
// default character ('?') in their place. Throws std::bad_alloc.
WideString AnsiVisible(const WCHAR* text);

// DebugLineW(bound, format, ...) for a wide format with one "%s" that names a path or a type,
// given `name` as AnsiVisible(name); `name` as it is when no memory can be had for that form.
void DebugLineNamingW(size_t bound, const WCHAR* format, const WCHAR* name) noexcept;

}  // namespace platform
