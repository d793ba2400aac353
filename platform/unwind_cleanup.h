// A call whose clean-up runs once however the call is left: on its return, or while a structured
// exception raised inside it is unwound by a handler further up (Windows: a host that calls the
// module under its own __try/__except, where the unwinding runs no destructor of the module's
// frames).
//
// CallWithUnwindCleanup(body, bodyArg, cleanup, cleanupArg) calls body(bodyArg), then
// cleanup(cleanupArg).
//   - Windows (i686): the body runs below an exception registration of its own, linked at fs:[0].
//     Its handler runs the clean-up when the system unwinds the chain through it (a handler above
//     took the exception), and always lets the search go on: the exception reaches the handlers
//     above as it would without the registration. On a return the registration is unlinked, then
//     the clean-up runs.
//   - Linux: a plain call of one, then of the other.
// Nothing C++ may leave the body (it is called from a noexcept function). The clean-up runs on
// the calling thread, on Windows possibly from within the system's unwinding, and so must not
// throw and must not wait for anything the unwound frames might hold.
#pragma once

namespace platform {

void CallWithUnwindCleanup(void (*body)(void*), void* bodyArg, void (*cleanup)(void*),
                           void* cleanupArg) noexcept;

}  // namespace platform
