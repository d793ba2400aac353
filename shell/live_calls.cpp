#include "shell/live_calls.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/mutex.h"
#include "platform/single_instance.h"

namespace qorlog {

namespace {

// The calls in flight, one entry a call (a thread may nest them), and the waiters to wake when
// they change. All guarded by `lock`.
struct LiveCalls {
  struct Entry {
    uint64_t thread;
    bool waiting;  // its thread waits in WaitForOtherLiveCalls
  };
  platform::Mutex lock;
  std::vector<Entry> entries;
  std::vector<platform::Event*> waiters;

  void WakeWaitersLocked() {
    for (platform::Event* waiter : waiters) waiter->Set();
  }
  // True when every call in flight is `self`'s or waits itself.
  bool OthersDoneLocked(uint64_t self) const {
    return std::all_of(entries.begin(), entries.end(),
                       [&](const Entry& entry) { return entry.thread == self || entry.waiting; });
  }
  void MarkWaitingLocked(uint64_t self, bool waiting) {
    for (Entry& entry : entries) {
      if (entry.thread == self) entry.waiting = waiting;
    }
    WakeWaitersLocked();
  }
};

platform::SingleInstance<LiveCalls> g_calls;

}  // namespace

void CountInLiveCall() {
  LiveCalls& calls = *g_calls.Get();
  std::lock_guard<platform::Mutex> hold(calls.lock);
  calls.entries.push_back({platform::CurrentThreadId(), false});
}

void CountOutLiveCall() noexcept {
  LiveCalls& calls = *g_calls.Get();
  const uint64_t self = platform::CurrentThreadId();
  std::lock_guard<platform::Mutex> hold(calls.lock);
  const auto own =
      std::find_if(calls.entries.begin(), calls.entries.end(),
                   [&](const LiveCalls::Entry& entry) { return entry.thread == self; });
  if (own != calls.entries.end()) calls.entries.erase(own);
  calls.WakeWaitersLocked();
}

LiveCall::LiveCall() { CountInLiveCall(); }

LiveCall::~LiveCall() { CountOutLiveCall(); }

void WaitForOtherLiveCalls() {
  LiveCalls& calls = *g_calls.Get();
  const uint64_t self = platform::CurrentThreadId();
  platform::Event changed;  // set by every change while this waiter is listed
  std::unique_lock<platform::Mutex> hold(calls.lock);
  if (calls.OthersDoneLocked(self)) return;
  calls.waiters.push_back(&changed);
  calls.MarkWaitingLocked(self, true);
  while (!calls.OthersDoneLocked(self)) {
    changed.Reset();  // under the lock: a change made after this look sets it again
    hold.unlock();
    changed.Wait(platform::kInfinite);
    hold.lock();
  }
  calls.waiters.erase(std::find(calls.waiters.begin(), calls.waiters.end(), &changed));
  calls.MarkWaitingLocked(self, false);
}

bool ReleaseLiveCallsAtUnload() {
  std::lock_guard<platform::Mutex> hold(g_calls.Lock());
  LiveCalls* const calls = g_calls.GetIfMadeLocked();
  if (calls == nullptr) return true;
  {
    std::lock_guard<platform::Mutex> holdCalls(calls->lock);
    if (!calls->entries.empty() || !calls->waiters.empty()) return false;
  }
  delete g_calls.TakeLocked();
  return true;
}

}  // namespace qorlog
