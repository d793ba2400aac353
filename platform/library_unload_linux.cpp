// Linux side of library_unload.h: an ELF destructor, run by dlclose (and at process exit). The
// system's SQLite and C++ runtime are shared with the process: nothing of theirs is shut down.
#include "platform/library_unload.h"

namespace {

__attribute__((destructor)) void OnLibraryUnload() { ReleaseModuleAtUnload(); }

}  // namespace
