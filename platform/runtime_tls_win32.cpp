// Linked into every DLL of the tree that carries its own static C++ runtime (the module and the
// stand-ins): gives back, when the DLL is unloaded, the thread-local storage indexes that the
// runtime took while it was loaded.
//
// winpthreads, linked in with libstdc++, takes one index with TlsAlloc when the DLL starts (its
// pointer to the calling thread's own record) and never frees it. A process has 1088 of them, so a
// host that loaded and unloaded the DLL again and again ran out after some hundred loads and
// aborted. The link wraps the image's import of TlsAlloc (platform/CMakeLists.txt:
// -Wl,--wrap=_imp__TlsAlloc@0, the import's symbol without the leading underscore), so every call
// made from inside this image comes through CountedTlsAlloc, which notes the index. The handler
// registered first on the DLL's exit list runs last at DLL_PROCESS_DETACH, after the static
// destructors, which may still call into winpthreads, and after the loader's TLS callbacks
// (winpthreads' clean-up among them), which the loader calls before the entry point; it frees the
// noted indexes. Nothing of the image runs after it.
#include <windows.h>

#include <cstdlib>

namespace {

// winpthreads takes one; room for a few more that a later runtime might take.
constexpr LONG kMostIndexes = 16;
DWORD g_indexes[kMostIndexes];
volatile LONG g_taken = 0;

}  // namespace

// The real import and the pointer that the wrapped references of this image load, by their
// assembler names (i686: one more leading underscore than the linker prints).
extern "C" DWORD(WINAPI* const realTlsAlloc)(void) __asm__("___real__imp__TlsAlloc@0");

extern "C" DWORD WINAPI CountedTlsAlloc(void) {
  const DWORD index = realTlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return index;
  const LONG slot = ::InterlockedIncrement(&g_taken) - 1;
  if (slot < kMostIndexes) {
    g_indexes[slot] = index;
  } else {
    ::InterlockedDecrement(&g_taken);  // not noted: this one stays taken, as without the wrap
  }
  return index;
}

extern "C" DWORD(WINAPI* const wrappedTlsAlloc)(void) __asm__("___wrap__imp__TlsAlloc@0");
extern "C" DWORD(WINAPI* const wrappedTlsAlloc)(void) = CountedTlsAlloc;

namespace {

void FreeTakenIndexes() {
  const LONG taken = ::InterlockedExchange(&g_taken, 0);
  for (LONG slot = 0; slot < taken && slot < kMostIndexes; ++slot) ::TlsFree(g_indexes[slot]);
}

// Priority 101, the first of the image's constructors: so the first on the exit list, the last
// to run.
__attribute__((constructor(101))) void RegisterIndexRelease() { std::atexit(FreeTakenIndexes); }

}  // namespace
