// Windows side of mutex.h: the slim reader/writer lock, always taken exclusively.
#include <windows.h>

#include "platform/mutex.h"

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

namespace platform {

namespace {

PSRWLOCK AsLock(void** state) { return reinterpret_cast<PSRWLOCK>(state); }

}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(AsLock(&state_)); }
bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(AsLock(&state_)) != 0; }
void Mutex::unlock() { ReleaseSRWLockExclusive(AsLock(&state_)); }

}  // namespace platform
