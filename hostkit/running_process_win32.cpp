// Windows side of running_process.h: GetModuleFileNameW of the process's own image, in UTF-8;
// GetProcessTimes and GetThreadTimes, in units of 100 ns; every free TLS index taken and given
// back again; the handles GetProcessHandleCount's, or, where that answers 0 (Wine), counted by
// probing; and ntdll's own word on whether the process is ending.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/running_process.h"

// Exported by ntdll: true while the process runs its DLL_PROCESS_DETACH notifications for exit.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress(void);

namespace hostkit {
namespace {

double Seconds(const FILETIME& time) {
  const unsigned long long ticks =
      (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<double>(ticks) * 1e-7;
}

// Where GetProcessHandleCount answers 0 (Wine): every handle value (a multiple of 4) that
// GetHandleInformation accepts, up to a long run of values that it refuses. Handles are given
// out from the lowest free value, so the open ones lie below such a run. (The system's handle
// list would also do, but Wine 8.0's server was seen to end while it listed the handles of
// processes that were ending at the same time.)
int HandlesByProbing() {
  constexpr uintptr_t kStep = 4;
  constexpr int kRunThatEnds = 4096;
  int open = 0;
  int refusedInARow = 0;
  for (uintptr_t value = kStep; refusedInARow < kRunThatEnds; value += kStep) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++open;
      refusedInARow = 0;
    } else {
      ++refusedInARow;
    }
  }
  return open;
}

// The committed private pages of the address space, region by region: what PrivateUsage counts.
long long CommittedPrivateBytes() {
  long long committed = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (const char* address = nullptr;
       ::VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
       address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      committed += static_cast<long long>(region.RegionSize);
    }
    if (region.RegionSize == 0) break;
  }
  return committed;
}

// The busy blocks of every heap of the process (the C runtime's malloc lives in one of them).
long long HeapBytesInUse() {
  HANDLE heaps[64];
  const DWORD count = ::GetProcessHeaps(64, heaps);
  long long busy = 0;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!::HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (::HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
    }
    ::HeapUnlock(heaps[i]);
  }
  return busy;
}

}  // namespace

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const int count = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()), &result[0], count,
                      nullptr, nullptr);
  return result;
}

double ProcessCpuSeconds() {
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
}

double ThreadCpuSeconds() {
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
}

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
    slots.openHandles = HandlesByProbing();
  }
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof(memory);
  if (::GetProcessMemoryInfo(::GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory))) {
    slots.committedPrivate = static_cast<long long>(memory.PrivateUsage);
  }
  if (slots.committedPrivate == 0) slots.committedPrivate = CommittedPrivateBytes();  // Wine: 0
  slots.memoryInUse = HeapBytesInUse();
  return slots;
}

bool ProcessIsEnding() { return RtlDllShutdownInProgress() != FALSE; }

}  // namespace hostkit
