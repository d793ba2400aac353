#include "platform/unwind_cleanup.h"

namespace platform {

void CallWithUnwindCleanup(void (*body)(void*), void* bodyArg, void (*cleanup)(void*),
                           void* cleanupArg) noexcept {
  body(bodyArg);
  cleanup(cleanupArg);
}

}  // namespace platform
