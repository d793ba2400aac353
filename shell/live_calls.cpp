#include "shell/live_calls.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/single_instance.h"

namespace qorlog {

namespace {

// The calls in flight, one entry a call (a thread may nest them).
struct LiveCalls {
  struct Entry {
    uint64_t thread;
    bool waiting;  // its thread waits in WaitForOtherLiveCalls
  };
  std::mutex lock;  // guards entries
  std::condition_variable changed;
  std::vector<Entry> entries;
};

platform::SingleInstance<LiveCalls> g_calls;

// Sets `waiting` on every entry of `self`; tells the waiters.
void MarkWaiting(LiveCalls& calls, uint64_t self, bool waiting) {
  bool any = false;
  for (LiveCalls::Entry& entry : calls.entries) {
    if (entry.thread == self) {
      entry.waiting = waiting;
      any = true;
    }
  }
  if (any) calls.changed.notify_all();
}

}  // namespace

LiveCall::LiveCall() {
  LiveCalls& calls = *g_calls.Get();
  std::lock_guard<std::mutex> hold(calls.lock);
  calls.entries.push_back({platform::CurrentThreadId(), false});
}

LiveCall::~LiveCall() {
  LiveCalls& calls = *g_calls.Get();
  const uint64_t self = platform::CurrentThreadId();
  std::lock_guard<std::mutex> hold(calls.lock);
  const auto own =
      std::find_if(calls.entries.begin(), calls.entries.end(),
                   [&](const LiveCalls::Entry& entry) { return entry.thread == self; });
  if (own != calls.entries.end()) calls.entries.erase(own);
  calls.changed.notify_all();
}

void WaitForOtherLiveCalls() {
  LiveCalls& calls = *g_calls.Get();
  const uint64_t self = platform::CurrentThreadId();
  std::unique_lock<std::mutex> hold(calls.lock);
  MarkWaiting(calls, self, true);
  calls.changed.wait(hold, [&] {
    return std::all_of(calls.entries.begin(), calls.entries.end(),
                       [&](const LiveCalls::Entry& e) { return e.thread == self || e.waiting; });
  });
  MarkWaiting(calls, self, false);
}

bool ReleaseLiveCallsAtUnload() {
  std::lock_guard<std::mutex> hold(g_calls.Lock());
  LiveCalls* const calls = g_calls.GetIfMadeLocked();
  if (calls == nullptr) return true;
  {
    std::lock_guard<std::mutex> holdCalls(calls->lock);
    if (!calls->entries.empty()) return false;
  }
  delete g_calls.TakeLocked();
  return true;
}

}  // namespace qorlog
