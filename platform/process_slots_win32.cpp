// Windows side of process_slots.h: every free TLS index is taken and given back again.
#include <windows.h>

#include <vector>

#include "platform/process_slots.h"

namespace platform {

ProcessSlots CountProcessSlots() {
  ProcessSlots slots;
  std::vector<DWORD> taken;
  taken.reserve(1200);  // no allocation between the TlsAlloc calls
  for (DWORD index = ::TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = ::TlsAlloc()) {
    if (taken.size() == taken.capacity()) {  // more than any Windows gives: stop counting
      ::TlsFree(index);
      break;
    }
    taken.push_back(index);
  }
  for (const DWORD index : taken) ::TlsFree(index);
  slots.freeTlsSlots = static_cast<int>(taken.size());
  DWORD handles = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &handles)) {
    slots.openHandles = static_cast<int>(handles);
  }
  return slots;
}

}  // namespace platform
