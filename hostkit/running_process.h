// The running process as a host sees it, for the host simulator, the tests, the benchmarks and
// the stand-in libraries (never the module): where its executable lies, the CPU time it has used,
// what it holds of its limited per-process resources, and whether it is ending. Thread-safe,
// except CountProcessSlots (below). No state of its own.
#pragma once

#include <string>

namespace hostkit {

// The full path of the running executable's file, in UTF-8, or empty when the platform cannot
// tell; so that a tool can find the modules built beside it.
std::string ExecutablePath();

// User plus kernel time of every thread of the process so far, in seconds: what a module costs
// while it idles.
double ProcessCpuSeconds();
// User plus kernel time of the calling thread so far, in seconds.
double ThreadCpuSeconds();

// What the process has of its limited per-process resources, for tests that load and unload a
// module many times and must see each load give back what it took.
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

// Call only while no other thread of the process allocates thread-local storage: counting takes
// every free slot for a moment.
ProcessSlots CountProcessSlots();

// True while the process is shutting down (Windows: the loader runs DLL_PROCESS_DETACH for
// process exit). A library's static destructors run both when it is unloaded from a live process
// and when the process exits; on Windows, at exit the system has already ended every other thread
// and the library must not wait for them or touch what they left locked. Always false on Linux,
// where the threads still run at exit and are joined as at any unload.
bool ProcessIsEnding();

}  // namespace hostkit
