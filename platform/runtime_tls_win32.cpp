// Linked into every DLL of the tree that carries its own static C++ runtime (the module and the
// stand-ins): gives back, when the DLL is unloaded, the thread-local storage index and the handles
// that the runtime took while it was loaded.
//
// winpthreads, linked in with libstdc++, takes one index with TlsAlloc when the DLL starts (its
// pointer to the calling thread's own record) and never frees it. A process has 1088 of them, so a
// host that loaded and unloaded the DLL again and again ran out after some hundred loads and
// aborted. The link wraps the image's imports of TlsAlloc and TlsFree (platform/CMakeLists.txt:
// -Wl,--wrap=_imp__TlsAlloc@0, the import's symbol without the leading underscore), so every call
// made from inside this image comes through CountedTlsAlloc, which notes the index, and
// CountedTlsFree, which forgets an index that the runtime gives back itself (a later version may),
// so that none is freed twice.
//
// winpthreads also gives every thread that calls into it without having been made by it (the
// loading thread already does, through pthread_once while the runtime starts) a record with an
// event and a duplicate of the thread's handle, which it closes when that thread ends. The thread
// that unloads the DLL outlives it, so its record is closed here, by the clean-up that winpthreads
// runs when a thread ends (its TLS callback, called with DLL_THREAD_DETACH).
//
// Built without winpthreads (MinGW-w64's win32 thread model, as the module's DLL is), the runtime
// instead opens one semaphore (libgcc's lock of its emulated thread-local storage, made on the
// first use of a thread_local or of the exception machinery's per-thread state) and never closes
// it. The link wraps CreateSemaphoreW as well (-Wl,--wrap=_imp__CreateSemaphoreW@16): every
// semaphore made inside this image is noted by CountedCreateSemaphoreW and closed at unload. The
// module itself makes none.
//
// All of this happens in the handler registered first on the DLL's exit list, which runs last at
// DLL_PROCESS_DETACH: after the static destructors, which may still call into winpthreads, and
// after the loader's TLS callbacks (winpthreads' own, which for an unload only removes its
// exception handler), which the loader calls before the entry point (Wine's relay trace shows that
// order). Nothing of the image runs after it.
#include <windows.h>

#include <cstdlib>
#include <utility>

#include "platform/library_unload.h"

namespace {

// winpthreads takes one; room for a few more that a later runtime might take.
constexpr int kMostIndexes = 16;
constexpr DWORD kNone = TLS_OUT_OF_INDEXES;

// The noted indexes; kNone marks a free place. Guarded by g_lock: TlsAlloc and TlsFree are rare
// (once per image, at its start) and may come from any thread.
DWORD g_indexes[kMostIndexes] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                 kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
// The semaphores made inside the image, null marking a free place; guarded by g_lock too.
constexpr int kMostSemaphores = 8;
HANDLE g_semaphores[kMostSemaphores] = {};
volatile LONG g_lock = 0;

class SpinGuard {
 public:
  SpinGuard() {
    while (::InterlockedCompareExchange(&g_lock, 1, 0) != 0) ::SwitchToThread();
  }
  ~SpinGuard() { ::InterlockedExchange(&g_lock, 0); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;
};

// Puts `index` in the place that holds `from` (kNone: a free place); false when there is none.
bool Replace(DWORD from, DWORD index) {
  for (DWORD& place : g_indexes) {
    if (place == from) {
      place = index;
      return true;
    }
  }
  return false;
}

}  // namespace

// The real imports and the pointers that the wrapped references of this image load, by their
// assembler names (i686: one more leading underscore than the linker prints).
extern "C" DWORD(WINAPI* const realTlsAlloc)(void) __asm__("___real__imp__TlsAlloc@0");
extern "C" BOOL(WINAPI* const realTlsFree)(DWORD) __asm__("___real__imp__TlsFree@4");
extern "C" HANDLE(WINAPI* const realCreateSemaphoreW)(
    LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR) __asm__("___real__imp__CreateSemaphoreW@16");

extern "C" DWORD WINAPI CountedTlsAlloc(void) {
  const DWORD index = realTlsAlloc();
  if (index != kNone) {
    SpinGuard hold;
    Replace(kNone, index);  // with no place left it stays taken, as without the wrap
  }
  return index;
}

extern "C" BOOL WINAPI CountedTlsFree(DWORD index) {
  {
    SpinGuard hold;
    if (index != kNone) Replace(index, kNone);
  }
  return realTlsFree(index);
}

extern "C" HANDLE WINAPI CountedCreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial,
                                                 LONG most, LPCWSTR name) {
  const HANDLE semaphore = realCreateSemaphoreW(attributes, initial, most, name);
  if (semaphore != nullptr) {
    SpinGuard hold;
    for (HANDLE& place : g_semaphores) {
      if (place == nullptr) {
        place = semaphore;
        break;
      }
    }
  }
  return semaphore;
}

// winpthreads' TLS callback (section .CRT$XLF), absent from an image built without winpthreads
// (the win32 thread model), and this image's base, its module handle.
extern "C" const PIMAGE_TLS_CALLBACK winpthreadsTlsCallback __asm__("___xl_f")
    __attribute__((weak));
extern "C" IMAGE_DOS_HEADER __ImageBase;

extern "C" DWORD(WINAPI* const wrappedTlsAlloc)(void) __asm__("___wrap__imp__TlsAlloc@0");
extern "C" DWORD(WINAPI* const wrappedTlsAlloc)(void) = CountedTlsAlloc;
extern "C" BOOL(WINAPI* const wrappedTlsFree)(DWORD) __asm__("___wrap__imp__TlsFree@4");
extern "C" BOOL(WINAPI* const wrappedTlsFree)(DWORD) = CountedTlsFree;
extern "C" HANDLE(WINAPI* const wrappedCreateSemaphoreW)(
    LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR) __asm__("___wrap__imp__CreateSemaphoreW@16");
extern "C" HANDLE(WINAPI* const wrappedCreateSemaphoreW)(LPSECURITY_ATTRIBUTES, LONG, LONG,
                                                         LPCWSTR) = CountedCreateSemaphoreW;

// The loading thread's record, taken while the runtime started (pthread_once), closed again as
// soon as the DLL has started: the loading thread may be another than the unloading one, and
// would otherwise keep it (an event and a thread handle a load) for as long as it lives. The
// module asks nothing of winpthreads on the host's threads afterwards (its thread identities
// come from the kernel), so no new record is taken there.
void ReleaseLoadingThreadsRuntimeRecord() {
  if (&winpthreadsTlsCallback != nullptr && winpthreadsTlsCallback != nullptr) {
    winpthreadsTlsCallback(&__ImageBase, DLL_THREAD_DETACH, nullptr);
  }
}

namespace {

void ReleaseRuntimeSlots() {
  // The unloading thread's record first, while winpthreads' index still holds it.
  if (&winpthreadsTlsCallback != nullptr && winpthreadsTlsCallback != nullptr) {
    winpthreadsTlsCallback(&__ImageBase, DLL_THREAD_DETACH, nullptr);
  }
  SpinGuard hold;
  for (DWORD& place : g_indexes) {
    if (place != kNone) realTlsFree(std::exchange(place, kNone));
  }
  for (HANDLE& place : g_semaphores) {
    if (place != nullptr) CloseHandle(std::exchange(place, nullptr));
  }
}

// Priority 101, the first of the image's constructors: so the first on the exit list, the last
// to run.
__attribute__((constructor(101))) void RegisterIndexRelease() { std::atexit(ReleaseRuntimeSlots); }

}  // namespace
