// FormatWideV (platform/wide_format.h) with its values given in the call, for tests and
// benchmarks that write a line as the module does. Thread-safe: no state.
#pragma once

#include <cstddef>

#include "contract/qor_abi.h"

namespace testsupport {

// As platform::FormatWideV: the whole line's length, cut or not, or -1 when the format cannot be
// applied.
int FormatWide(WCHAR* buffer, size_t capacity, const WCHAR* format, ...);

}  // namespace testsupport
