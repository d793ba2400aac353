/*
 * Starts the module inside the test process with a pace whose pause callback leads to Pause, on
 * the poller thread. Pause counts ended passes under lock_ and wakes WaitForPasses on the test's
 * thread.
 */
#include "tests/reliability/in_process_module.h"

#include "auditqueue/poller.h"
#include "contract/qor_abi.h"
#include "shell/module_life.h"
#include "tests/support/module_under_test.h"
#include "tests/support/watchdog.h"

extern "C" {
// The module's Unload export, linked into the test executable (qor_module).
int QOR_CALL Unload(void);
}

namespace reliabilitytest {

// Zero becomes 1 because Pause divides by this value.
InProcessModule::InProcessModule(uint32_t pauseDivisor)
    : pauseDivisor_(pauseDivisor == 0 ? 1 : pauseDivisor) {
  // Captures this, so the object must outlive the poller; the destructor therefore unloads if
  // still loaded.
  pace_.pause = [this](qorlog::PauseKind kind, const platform::StopToken& stop) {
    return Pause(kind, stop);
  };
}

InProcessModule::~InProcessModule() {
  if (loaded_) Unload();
}

void InProcessModule::Load() {
  pace_.store.busyPolicy = &busy;
  qorlog::shell::StartModule(pace_);
  loaded_ = true;
}

std::chrono::microseconds InProcessModule::Unload() {
  const auto start = std::chrono::steady_clock::now();
  // Held to the bound the integration suites hold it to: a stop the poller never sees fails here.
  testsupport::CallWithin(testsupport::ModuleUnderTest::UnloadBound(), "Unload",
                          [] { return ::Unload(); });
  const auto took = std::chrono::steady_clock::now() - start;
  loaded_ = false;
  return std::chrono::duration_cast<std::chrono::microseconds>(took);
}

int InProcessModule::Passes() {
  std::lock_guard<std::mutex> hold(lock_);
  return passes_;
}

bool InProcessModule::WaitForPasses(int count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  // Counted from now: with 7 passes ended and count 2, it waits for the 9th.
  const int target = passes_ + count;
  return passEnded_.wait_for(hold, timeout, [&] { return passes_ >= target; });
}

bool InProcessModule::Pause(qorlog::PauseKind kind, const platform::StopToken& stop) {
  // An AfterType pause does not end a pass, so it is shortened but not counted.
  if (kind != qorlog::PauseKind::AfterType) {
    std::lock_guard<std::mutex> hold(lock_);
    ++passes_;
    passEnded_.notify_all();
  }
  // Waits with lock_ released, so Passes and WaitForPasses are not held up; 5000 ms with divisor
  // 1000 gives 5 ms.
  return stop.WaitForStop(qorlog::PauseLengthMs(kind) / pauseDivisor_);
}

}  // namespace reliabilitytest
