// The module linked into the test process (its static libraries and its exports' source), started
// as Load starts it but with a pace of this object's own (shell/module_life.h), and stopped by
// the Unload export:
//   - pauses last 1/`pauseDivisor` of their real length (1000/5000/10000 ms become 10/50/100 ms
//     by default) and still end at once on the stop; every end-of-pass pause is counted,
//     so a test can wait until the poller has made whole passes after a change (WaitForPasses),
//     on a condition variable;
//   - fetches go to a queue store of this object's own, made fresh per object, with the busy
//     policy the test chooses (`busy`) and the poller's stop, as the module's own fetch has it.
// The rest is the module's own code: the route handler, the registry, the watcher, the poller
// thread, the store, the SQLite layer.
//
// For the stress and fault suites, which need passes far more often than the real pauses allow.
// One object at a time; Load/Unload on the test's thread, the pace on the poller thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sqlite/sqlite_busy_wait.h"
#include "tests/support/scripted_pace.h"

namespace reliabilitytest {

class InProcessModule {
 public:
  explicit InProcessModule(uint32_t pauseDivisor = 100);
  ~InProcessModule();  // Unloads when still loaded
  InProcessModule(const InProcessModule&) = delete;
  InProcessModule& operator=(const InProcessModule&) = delete;

  // Load's start with this object's pace, and the module's Unload export.
  void Load();
  // Returns how long Unload took.
  std::chrono::microseconds Unload();

  // Waits until `count` more passes have ended since the call (the first of them may have begun
  // before it, so wait for 2 to see a whole pass); false when `timeout` passes first.
  bool WaitForPasses(int count, std::chrono::milliseconds timeout = std::chrono::minutes(2));
  int Passes();

  // How the store's connections wait for a locked file (the stop comes as the fetch's own).
  // Change only while not loaded.
  qorlog::SqliteBusyPolicy busy;

 private:
  bool Pause(qorlog::PauseKind kind, const platform::StopToken& stop);

  uint32_t pauseDivisor_;
  testsupport::ScriptedPace pace_;
  bool loaded_ = false;

  std::mutex lock_;  // guards passes_
  std::condition_variable passEnded_;
  int passes_ = 0;
};

}  // namespace reliabilitytest
