// In-process capture of the debug-output channel.
//
// A host process (a test, the host simulator) that wants to see the module's debug lines exports
// one or both of these functions from its executable; the platform layer finds them by name once
// and then hands every OutputDebugStringW / OutputDebugStringA text to them, on the calling
// thread, before the text goes to the platform's own channel. The texts are borrowed for the call.
#pragma once

#include "contract/qor_abi.h"

extern "C" {
typedef void(QOR_CALL* DebugCaptureWFn)(const WCHAR* text);
typedef void(QOR_CALL* DebugCaptureAFn)(const char* text);
}

namespace contract {
inline constexpr const char* kDebugCaptureWName = "QorDebugCaptureW";
inline constexpr const char* kDebugCaptureAName = "QorDebugCaptureA";
}  // namespace contract
