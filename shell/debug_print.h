// DebugPrintW: one formatted wide line of any length to the debug-output channel.
//
// "%s" takes a zero-terminated WCHAR string (see platform/wide_format.h). Nothing is written when
// the line is empty, the format cannot be applied, or no buffer can be had. Any thread.
#pragma once

#include "contract/qor_abi.h"

namespace qorlog {

void DebugPrintW(const WCHAR* format, ...);

}  // namespace qorlog
