// Whether the process is ending, for code that runs while a module unloads.
//
// A library's static destructors run both when it is unloaded from a live process and when the
// process exits. On Windows, at exit the system has already ended every other thread and the
// library must not wait for them or touch what they left locked; on Linux the threads still run
// at exit and are joined as at any unload. Called by the stand-in libraries' unload hooks; any
// thread. No state of its own.
#pragma once

namespace hostkit {

// True while the process is shutting down (Windows: the loader runs DLL_PROCESS_DETACH for
// process exit). Always false on Linux, where other threads are still alive then.
bool ProcessIsEnding();

}  // namespace hostkit
