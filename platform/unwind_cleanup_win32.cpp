// The exception registration behind CallWithUnwindCleanup, for the i686 build.
//
// The record is the system's two words (the next registration, the handler) followed by the
// clean-up, its argument and whether it ran; it lives in this function's frame on the thread's
// stack, below the registrations of the callers, as the system's chain checks want. The system's
// dispatcher calls the handler twice for an exception that a handler above takes: first while it
// looks for a taker (nothing to do), then while that taker unwinds the chain down to itself
// (EXCEPTION_UNWINDING, or EXCEPTION_EXIT_UNWIND for an unwind that leaves the thread), and
// RtlUnwind takes the record off the chain after that call. The frames below the record are
// still on the stack during that second call, so the clean-up runs on an intact stack.
//
// Windows accepts the handler because the image has no SafeSEH table (GNU ld writes none), as for
// the frame around a registrant's callback (contained_call_win32.cpp).
#include <windows.h>

#include "platform/unwind_cleanup.h"

#if !defined(__i386__)
#error "the registration below is written for 32-bit x86"
#endif

namespace {

struct CleanupRegistration {
  CleanupRegistration* next;  // the two words the system reads, in its order
  void* handler;
  void (*cleanup)(void*);
  void* cleanupArg;
  volatile bool done;
};

constexpr DWORD kUnwindingFlags = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

void RunOnce(CleanupRegistration& registration) {
  if (registration.done) return;
  registration.done = true;
  registration.cleanup(registration.cleanupArg);
}

}  // namespace

extern "C" EXCEPTION_DISPOSITION __cdecl QorUnwindCleanupHandler(EXCEPTION_RECORD* record,
                                                                 void* frame, CONTEXT* /*context*/,
                                                                 void* /*dispatcher*/) {
  if ((record->ExceptionFlags & kUnwindingFlags) != 0) {
    RunOnce(*static_cast<CleanupRegistration*>(frame));
  }
  return ExceptionContinueSearch;
}

namespace platform {

void CallWithUnwindCleanup(void (*body)(void*), void* bodyArg, void (*cleanup)(void*),
                           void* cleanupArg) noexcept {
  CleanupRegistration registration{nullptr, reinterpret_cast<void*>(&QorUnwindCleanupHandler),
                                   cleanup, cleanupArg, false};
  // Linked and unlinked with the record written out in memory ("memory": no store or load of it
  // moves across either).
  __asm__ volatile(
      "movl %%fs:0, %%eax\n\t"
      "movl %%eax, (%0)\n\t"
      "movl %0, %%fs:0"
      :
      : "r"(&registration)
      : "eax", "memory");
  body(bodyArg);
  __asm__ volatile("movl %0, %%fs:0" : : "r"(registration.next) : "memory");
  RunOnce(registration);
}

}  // namespace platform
