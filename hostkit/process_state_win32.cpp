#include <windows.h>

#include "hostkit/process_state.h"

// Exported by ntdll: true while the process runs its DLL_PROCESS_DETACH notifications for exit.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress(void);

namespace hostkit {

bool ProcessIsEnding() { return RtlDllShutdownInProgress() != FALSE; }

}  // namespace hostkit
