#include "tests/integration/thread_end.h"

namespace integrationtest {

bool CanEndThreads() { return false; }
bool ThreadsHoldTheModule() { return false; }
void EndCallingThread() {}
void WaitForEndedThread() {}

}  // namespace integrationtest
