// Calling a registrant's log callback so that what the registrant's own runtime can throw stays
// with the record it was called for.
//
// CallCallbackContained(callback, text) calls callback(text) and returns true when it returns.
//   - Windows (i686): the call runs under a structured-exception frame of the module's own. A C++
//     exception raised through MSVC's runtime (exception code 0xE06D7363), which a callback built
//     with MSVC throws, is contained there, by the runtime that threw it where the thrower's image
//     imports __CxxFrameHandler3 (as a catch (...) of its own would: it unwinds the callee's
//     frames, so their destructors run, and destroys the thrown object once, also when the
//     callback rethrew it or threw another inside its catch), and otherwise by the frame itself
//     (the callee's frames unwound, then the thrown object destroyed); the function then returns
//     false. Every other structured exception (an access violation, a stack overflow) goes on to
//     the handlers further up, the host's, as without the frame. The stack pointer, ebx, esi, edi,
//     ebp and fs:[0] are as they were on every way out, the direction flag clear; a __stdcall
//     callback handed over with a cast does no harm. A C++ exception of the module's own runtime
//     (possible only when the callback is linked into the same image, as in the test programs)
//     passes through to the caller, and the frame is taken off on the way.
//   - Linux: a plain call; a C++ exception passes through to the caller, which shares the
//     system's C++ runtime with every plugin.
// The caller contains what passes through (CHookLogProcMgr::DeliverToAll).
#pragma once

#include "contract/qor_abi.h"

namespace platform {

bool CallCallbackContained(HookLogCallback callback, const WCHAR* text);

}  // namespace platform
