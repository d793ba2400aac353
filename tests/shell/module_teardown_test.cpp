// The teardown at the library's unloading while a poller thread that stopped itself (an Unload
// from its own callback) still runs: it frees nothing that thread uses (a use after free would
// fail the sanitizer run), and frees everything once the thread has ended.
#include "shell/module_teardown.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "registry/hook_log_proc_mgr.h"
#include "shell/module_life.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/support/scripted_pace.h"
#include "tests/support/wide.h"

namespace {

struct Held {
  std::mutex lock;
  std::condition_variable changed;
  bool inFetch = false;
  bool go = false;
};

TEST(ModuleTeardownTest, KeepsWhatASelfStoppedPollerThreadStillUses) {
  QorMQ_Reset();
  QorSE_Reset();
  qorlog::CHookLogProcMgr::Instance()->AddProc(testsupport::W("held"), nullptr);
  Held held;
  testsupport::ScriptedPace pace;
  pace.fetch = [&](const platform::WideString&, qorlog::CAuditRecordSink&,
                   const platform::StopToken& stop) {
    qorlog::shell::StopModule();  // from the poller thread: no wait for itself
    std::unique_lock<std::mutex> hold(held.lock);
    held.inFetch = true;
    held.changed.notify_all();
    held.changed.wait(hold, [&] { return held.go; });
    return !stop.StopRequested();  // the thread's own stop, still in place
  };
  pace.pause = [](qorlog::PauseKind, const platform::StopToken&) { return true; };
  qorlog::shell::StartModule(pace);
  {
    std::unique_lock<std::mutex> hold(held.lock);
    held.changed.wait(hold, [&] { return held.inFetch; });
  }
  EXPECT_FALSE(qorlog::shell::ModuleStarted());
  EXPECT_FALSE(qorlog::shell::TearDownModule());  // the thread is still in its fetch
  {
    std::lock_guard<std::mutex> hold(held.lock);
    held.go = true;
    held.changed.notify_all();
  }
  qorlog::shell::StopModule();  // waits for the thread's end
  EXPECT_TRUE(qorlog::shell::TearDownModule());
  QorMQ_Reset();
  QorSE_Reset();
}

}  // namespace
