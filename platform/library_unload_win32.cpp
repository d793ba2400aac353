// Windows side of library_unload.h: DllMain, at DLL_PROCESS_DETACH for FreeLibrary only (a null
// lpReserved; at process exit the system has ended the other threads, which may have held any
// lock, so nothing is freed then).
//
// After the module's own clean-up, what the static libraries linked into this DLL took:
//   - SQLite's state (its static mutexes, the memory it allocated at sqlite3_initialize), by
//     sqlite3_shutdown: no connection of the module is open once the poller thread has ended, and
//     the process's other SQLite users have a library of their own;
//   - the C++ runtime's emergency exception pool, by __gnu_cxx::__freeres: no exception of the
//     module is in flight once its threads are done.
// The loader holds its lock here, so nothing waits for a thread. The static destructors and the
// release of the runtime's TLS indexes (runtime_tls_win32.cpp) run after this, when DllMain has
// returned.
#include <sqlite3.h>
#include <windows.h>

#include "platform/library_unload.h"

namespace __gnu_cxx {
// libstdc++'s release of its emergency exception pool (eh_alloc.cc), meant for exactly this.
void __freeres() noexcept;
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  // The static constructors have run: the runtime is started, and the loading thread's record
  // that its start took can go (the unloading thread may be another one).
  if (reason == DLL_PROCESS_ATTACH) ReleaseLoadingThreadsRuntimeRecord();
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // A module that kept what a thread may still use keeps its libraries' state too.
    if (ReleaseModuleAtUnload()) {
      sqlite3_shutdown();
      __gnu_cxx::__freeres();
    }
  }
  return TRUE;
}
