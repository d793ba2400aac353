// The library's unloading from a live process: FreeLibrary on Windows (DllMain's
// DLL_PROCESS_DETACH with a null lpReserved, never at process exit), dlclose on Linux (an ELF
// destructor). Linked into the module's library only (library_unload_<target>.cpp).
//
// At that moment the hook calls ReleaseModuleAtUnload, which the module defines (its shell), and
// then gives back what the static libraries linked into the library took (on Windows: SQLite's
// state, the C++ runtime's emergency pool, winpthreads' records). A library the process shares
// (the system's SQLite and C++ runtime on Linux) is never shut down here.
//
// On Linux the same destructor also runs at process exit, where other threads still run: the
// module's clean-up frees only what no thread can reach any more (see shell/module_teardown.h).
#pragma once

// Defined by the module: gives back what it holds. Called once, on the unloading thread. False
// when it kept what a thread of its own may still use (then the libraries' state stays too).
bool ReleaseModuleAtUnload();

// Windows only (runtime_tls_win32.cpp): closes the calling thread's record in winpthreads, which
// the runtime's start gave it. Called by DllMain at DLL_PROCESS_ATTACH, on the loading thread.
void ReleaseLoadingThreadsRuntimeRecord();
