// Load and Unload from several threads at once, through the exports: two Unloads; a Load and an
// Unload; an Unload from a live callback while the host unloads; a Load right after an Unload made
// from a stored record's callback. No Unload may return before the poller thread has ended, and
// the module must be unloadable right after the calls have returned: a fault shows as a
// sanitizer report, a crash in the unloaded module, or a check below. Also: the stored road of
// the handlers registered before an Unload, and after it, is served by the next Load.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/module_exports.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/module_under_test.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"
#include "tests/support/wide.h"

namespace integrationtest {
namespace {

using testsupport::CallWithin;
using testsupport::DeliveryLog;
using testsupport::ModuleUnderTest;
using testsupport::Recorder;

constexpr int kRounds = 30;

// A gate that callbacks wait at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void Close() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = false;
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What the callbacks below reach; set by each test.
decltype(hostkit::PluginExports::unload) g_unload = nullptr;
Gate g_gate;
std::atomic<bool> g_callbackDone{false};
std::atomic<bool> g_callbackEntered{false};
std::atomic<int> g_unloadFromCallback{0};

// A stored record's callback that holds the poller thread until the gate opens.
int QOR_CALL HeldCallback(const WCHAR* text) {
  g_callbackEntered.store(true);
  if (g_unloadFromCallback.exchange(0) != 0) g_unload();
  g_gate.Wait();
  DeliveryLog::Get().Add(1, text);
  g_callbackDone.store(true);
  return 0;
}

// A live record's callback that unloads the module.
int QOR_CALL UnloadingLiveCallback(const WCHAR* text) {
  g_unload();
  DeliveryLog::Get().Add(2, text);
  return 0;
}

QorMQStats Stats() {
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  return stats;
}

class LoadUnloadRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QorMQ_Reset();
    QorSE_Reset();
    DeliveryLog::Get().Clear();
    g_callbackDone.store(false);
    g_callbackEntered.store(false);
    g_unloadFromCallback.store(0);
    g_gate.Close();
    queue.CreateTable();
    queue.Close();
  }
  void TearDown() override { g_gate.Open(); }

  void QueueRow(const std::string& type, int n) {
    queue.Insert(
        {type + std::to_string(n), type, testsupport::RecordText(type, "N", std::to_string(n))});
    queue.Close();
  }
  // Loads `module`, registering `callback` for `type` from within Load.
  void LoadWith(testsupport::ModuleUnderTest& module, const std::string& type,
                HookLogCallback callback) {
    RegistrationOnOffer registration(type, callback);
    // Held to Unload's bound: a Load waits for a thread that an Unload stopped.
    const int loaded = registration.During([&] {
      return CallWithin(ModuleUnderTest::UnloadBound(), "Load", [&] { return module.load(0); });
    });
    ASSERT_EQ(loaded, 0);
  }
  static void WaitUntil(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
  }

  testsupport::TempDir dir;
  testsupport::QueueFile queue{dir.DatabasePath()};
};

TEST_F(LoadUnloadRaceTest, TwoUnloadsAtOnceBothWaitForThePollerThread) {
  for (int round = 0; round < kRounds; ++round) {
    testsupport::ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    g_gate.Close();
    g_callbackDone.store(false);
    g_callbackEntered.store(false);
    QueueRow("held", round);
    LoadWith(module, "held", HeldCallback);
    WaitUntil(g_callbackEntered);  // the poller thread is inside the callback
    std::atomic<int> started{0};
    std::atomic<int> returnedEarly{0};
    std::vector<std::thread> unloaders;
    for (int t = 0; t < 2; ++t) {
      unloaders.emplace_back([&] {
        ++started;
        module.UnloadWithin();
        if (!g_callbackDone.load()) ++returnedEarly;
      });
    }
    while (started.load() < 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // both inside Unload, mostly
    g_gate.Open();
    for (std::thread& unloader : unloaders) unloader.join();
    EXPECT_EQ(returnedEarly.load(), 0);
    EXPECT_EQ(Stats().liveSubscriptions, 0);
    QorSE_Reset();
    module.Close();  // a poller thread still running would run unloaded code here
    if (HasFailure()) return;
  }
  EXPECT_EQ(DeliveryLog::Get().Entries().size(), static_cast<size_t>(kRounds));
}

TEST_F(LoadUnloadRaceTest, ALoadAndAnUnloadOnTwoHostThreads) {
  for (int round = 0; round < kRounds; ++round) {
    testsupport::ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    LoadWith(module, "race", Recorder<1>);
    std::atomic<int> ready{0};
    std::thread unloader([&] {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      module.UnloadWithin();
    });
    std::thread loader([&] {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      module.load(0);
    });
    unloader.join();
    loader.join();
    // Either order leaves one state; the last Unload takes down whatever it was.
    EXPECT_LE(Stats().liveSubscriptions, 1);
    EXPECT_EQ(module.UnloadWithin(), 0);
    EXPECT_EQ(Stats().liveSubscriptions, 0);
    QorSE_Reset();
    module.Close();
    if (HasFailure()) return;
  }
}

TEST_F(LoadUnloadRaceTest, AnUnloadFromALiveCallbackWhileTheHostUnloads) {
  for (int round = 0; round < kRounds; ++round) {
    testsupport::ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    g_unload = module.unload;
    LoadWith(module, "self", UnloadingLiveCallback);
    ASSERT_EQ(QorMQ_Publish(kEvent, testsupport::WideRecordText("self", "live").c_str()), 1);
    EXPECT_EQ(module.UnloadWithin(), 0);
    ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
    EXPECT_EQ(Stats().liveSubscriptions, 0);
    QorSE_Reset();
    module.Close();
    if (HasFailure()) return;
  }
}

TEST_F(LoadUnloadRaceTest, ALoadRightAfterAnUnloadFromAStoredCallbackWaitsForTheOldThread) {
  testsupport::ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  g_unload = module.unload;
  g_unloadFromCallback.store(1);
  QueueRow("held", 0);
  LoadWith(module, "held", HeldCallback);
  WaitUntil(g_callbackEntered);
  // The callback has called Unload (it returned: no waiting for its own thread) and holds the
  // old thread at the gate. A Load now must wait for that thread before it starts another.
  QueueRow("held", 1);  // for the new thread's first pass
  std::atomic<bool> loadReturned{false};
  std::atomic<bool> doneAtLoadReturn{false};
  std::thread host([&] {
    CallWithin(ModuleUnderTest::UnloadBound(), "Load", [&] { return module.load(0); });
    doneAtLoadReturn.store(g_callbackDone.load());
    loadReturned.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(loadReturned.load());
  g_gate.Open();
  host.join();
  EXPECT_TRUE(doneAtLoadReturn.load());
  // The new thread polls: the row queued meanwhile reaches the same handler.
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(2, std::chrono::minutes(1)));
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorSE_Reset();
  module.Close();
}

TEST_F(LoadUnloadRaceTest,
       TheNextLoadServesTheStoredRoadOfHandlersRegisteredBeforeAndAfterAnUnload) {
  testsupport::ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  LoadWith(module, "before", Recorder<1>);
  EXPECT_EQ(module.UnloadWithin(), 0);
  // After Unload the route still answers; the registration is kept for the next Load.
  int answer = 0;
  ASSERT_EQ(QorSE_CallRoute(kRoute, testsupport::W("after").c_str(), Recorder<2>, &answer), 1);
  EXPECT_EQ(answer, 2);
  QueueRow("before", 0);
  QueueRow("after", 0);
  ASSERT_EQ(module.load(0), 0);  // no registration within this Load
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(2, std::chrono::minutes(1)));
  EXPECT_EQ(module.UnloadWithin(), 0);
  std::vector<int> order = DeliveryLog::Get().Order();
  std::sort(order.begin(), order.end());  // the two types are watched in either order
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.Count(), 0);
  QorSE_Reset();
  module.Close();
}

}  // namespace
}  // namespace integrationtest
