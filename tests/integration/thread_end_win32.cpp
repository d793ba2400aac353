#include <windows.h>

#include <atomic>
#include <thread>

#include "tests/integration/thread_end.h"

namespace integrationtest {

namespace {
// The ended thread's own handle, duplicated before it ends; taken by WaitForEndedThread.
std::atomic<HANDLE> g_ended{nullptr};
}  // namespace

bool CanEndThreads() { return true; }
bool ThreadsHoldTheModule() { return true; }

void EndCallingThread() {
  HANDLE self = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                      SYNCHRONIZE, FALSE, 0)) {
    const HANDLE previous = g_ended.exchange(self);
    if (previous != nullptr) CloseHandle(previous);
  }
  ExitThread(0);
}

void WaitForEndedThread() {
  HANDLE ended = nullptr;
  while ((ended = g_ended.exchange(nullptr)) == nullptr) std::this_thread::yield();
  WaitForSingleObject(ended, INFINITE);
  CloseHandle(ended);
}

}  // namespace integrationtest
