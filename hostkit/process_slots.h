// What the process has of its limited per-process resources, for tests that load and unload a
// module many times and must see each load give back what it took. Not used by the module itself.
// Call only while no other thread of the process allocates thread-local storage: counting takes
// every free slot for a moment.
#pragma once

namespace platform {

struct ProcessSlots {
  // Thread-local storage indexes still to be had (Windows: TlsAlloc; Linux: pthread keys).
  int freeTlsSlots = 0;
  // Open kernel handles (Windows: GetProcessHandleCount, or where that answers 0, as Wine does,
  // the handle values that GetHandleInformation accepts; Linux: open file descriptors).
  int openHandles = 0;
  // Memory the process holds for its own use, in bytes (Windows: committed private memory,
  // GetProcessMemoryInfo's PrivateUsage; Linux: the heap's bytes in use, mallinfo2's uordblks
  // and hblkhd). Meaningless under a sanitizer, whose allocator the heap's count does not see.
  long long memoryInUse = 0;
};

ProcessSlots CountProcessSlots();

}  // namespace platform
