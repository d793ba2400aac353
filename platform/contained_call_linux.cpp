/*
 * Calls the callback directly, drops its result and answers true once it returns.
 */
#include "platform/contained_call.h"

namespace platform {

bool CallCallbackContained(HookLogCallback callback, const WCHAR* text) {
  callback(text);
  return true;
}

}  // namespace platform
