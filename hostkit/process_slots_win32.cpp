// Windows side of process_slots.h: every free TLS index is taken and given back again; the
// handles are GetProcessHandleCount's, or, where that answers 0 (Wine), the entries of the
// system's handle list that belong to this process.
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <vector>

#include "hostkit/process_slots.h"

namespace platform {
namespace {

// SystemHandleInformation (16): a count, then one entry per open handle in the system.
struct HandleEntry {
  USHORT processId;
  USHORT creatorBackTraceIndex;
  UCHAR objectType;
  UCHAR attributes;
  USHORT handle;
  PVOID object;
  ACCESS_MASK grantedAccess;
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

int HandlesInSystemList() {
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const NTSTATUS status =
        ::NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(kSystemHandleInformation),
                                   buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch && buffer.size() < (1u << 26)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0 || buffer.size() < sizeof(ULONG)) return 0;
    break;
  }
  ULONG count = 0;
  std::memcpy(&count, buffer.data(), sizeof count);
  const size_t first = sizeof(ULONG_PTR) > sizeof(ULONG) ? sizeof(ULONG_PTR) : sizeof(ULONG);
  const size_t room = (buffer.size() - first) / sizeof(HandleEntry);
  if (count > room) count = static_cast<ULONG>(room);
  const auto self = static_cast<USHORT>(::GetCurrentProcessId());
  int mine = 0;
  for (ULONG i = 0; i < count; ++i) {
    HandleEntry entry;
    std::memcpy(&entry, buffer.data() + first + i * sizeof(HandleEntry), sizeof entry);
    if (entry.processId == self) ++mine;
  }
  return mine;
}

}  // namespace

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
  if (::GetProcessHandleCount(::GetCurrentProcess(), &handles) && handles > 0) {
    slots.openHandles = static_cast<int>(handles);
  } else {
    slots.openHandles = HandlesInSystemList();
  }
  return slots;
}

}  // namespace platform
