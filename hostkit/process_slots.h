// What the process has of its limited per-process resources, for tests that load and unload a
// module many times and must see each load give back what it took. Not used by the module itself.
// Call only while no other thread of the process allocates thread-local storage: counting takes
// every free slot for a moment.
#pragma once

namespace hostkit {

struct ProcessSlots {
  // Thread-local storage indexes still to be had (Windows: TlsAlloc; Linux: pthread keys).
  int freeTlsSlots = 0;
  // Open kernel handles (Windows: GetProcessHandleCount, or where that answers 0, as Wine does,
  // the handle values that GetHandleInformation accepts; Linux: open file descriptors).
  int openHandles = 0;
  // The heap's bytes in use (Linux: mallinfo2's uordblks and hblkhd; Windows: the busy blocks of
  // every heap of the process, by HeapWalk). Meaningless under a sanitizer, whose allocator the
  // heap's count does not see.
  long long memoryInUse = 0;
  // Committed private memory, in bytes (Windows: GetProcessMemoryInfo's PrivateUsage, or where
  // that answers 0, as Wine does, the committed private regions by VirtualQuery; counted in
  // pages). 0 on Linux.
  long long committedPrivate = 0;
};

ProcessSlots CountProcessSlots();

}  // namespace hostkit
