// Reloads that leave nothing behind: cycles of loading the module, Load, a live and a stored
// record, Unload and unloading, counted after a warm-up and again after the rest. Whatever a
// cycle leaves (the registry and its handlers, a watcher, the store, what the DLL's static
// runtime took) grows the process's memory or its handles once a cycle. Three ways: all on one
// thread; Load on a long-lived thread and Unload with the unloading on another; registrations
// arriving while Unload runs. QOR_RELOAD_WARMUP and QOR_RELOAD_CYCLES (200 and 2000; 100 and 500
// under Wine) set the counts; the figures go to the test's XML report.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/dynamic_library.h"
#include "hostkit/environment.h"
#include "hostkit/plugin_module.h"
#include "hostkit/running_process.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/debug_capture.h"
#include "tests/support/module_under_test.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace integrationtest {
namespace {

using testsupport::DeliveryLog;
using testsupport::Recorder;

int Setting(const char* name, int fallback) {
  return std::stoi(hostkit::GetEnv(name, std::to_string(fallback)));
}

// Under a sanitizer the heap's own count sees nothing of the sanitizer's allocator.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryCounted = false;
#else
constexpr bool kMemoryCounted = true;
#endif
// The heap's exact bytes in use (not pages): the DLL, built without a thread library, leaves none
// a cycle; the bound leaves room for a block the runtime or the system takes once in a long run.
constexpr long long kMostBytesACycle = 16;
constexpr int kShorter = kMemoryCounted ? 1 : 10;

// Runs jobs on one long-lived thread, one at a time, each to its end.
class HostThread {
 public:
  HostThread() : thread_([this] { Serve(); }) {}
  ~HostThread() {
    Run(nullptr);
    thread_.join();
  }
  // Runs `job` on the thread and returns once it has run; null ends the thread.
  void Run(std::function<void()> job) {
    Post(std::move(job));
    Wait();
  }
  // Hands `job` to the thread and returns at once; Wait() returns once it has run.
  void Post(std::function<void()> job) {
    std::lock_guard<std::mutex> hold(lock_);
    job_ = std::move(job);
    last_ = !job_;
    pending_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return !pending_; });
  }

 private:
  void Serve() {
    for (;;) {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return pending_; });
      if (last_) {
        pending_ = false;
        changed_.notify_all();
        return;
      }
      std::function<void()> job = std::move(job_);
      hold.unlock();
      job();
      hold.lock();
      pending_ = false;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool pending_ = false;
  bool last_ = false;
  std::thread thread_;
};

class ReloadCyclesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The XML library the module imports stays loaded, as in a host that uses it itself: what is
    // counted is the module's. (Loaded and unloaded with the module, the stand-in, which links
    // its own static runtime, would add its own per load.)
    std::string error;
    ASSERT_TRUE(xmlLibrary.Open(hostkit::ModuleBesideExecutable("QorKvXml"), &error)) << error;
    QorMQ_Reset();
    QorSE_Reset();
    DeliveryLog::Get().Clear();
    queue.CreateTable();
    queue.Close();
  }

  // What every cycle does between Load and Unload: a live record and a stored one, both
  // delivered. The stored row is queued before Load, so the first pass takes it.
  void QueueStoredRecord(int cycle) {
    queue.Insert({"g" + std::to_string(cycle), "reload",
                  testsupport::RecordText("reload", "Stored", std::to_string(cycle))});
    queue.Close();
  }
  // The log is emptied each cycle, so that the test's own memory stays flat.
  void DeliverLiveRecordAndWaitForBoth(int /*cycle*/) {
    ASSERT_EQ(QorMQ_Publish(kEvent, testsupport::WideRecordText("reload", "live").c_str()), 1);
    ASSERT_TRUE(DeliveryLog::Get().WaitForCount(2, std::chrono::minutes(1)));
    ASSERT_EQ(DeliveryLog::Get().Entries().size(), 2u);
    DeliveryLog::Get().Clear();
    testsupport::ClearDebugLines();  // the executable keeps every debug line it captures
    ++delivered;
  }

  // Runs `cycle` for the warm-up and the counted cycles, and checks what stays per cycle.
  void Measure(const std::function<void(int)>& cycle) {
    // The defaults come from tests/integration/CMakeLists.txt; under a sanitizer, where only the
    // handles are counted (exactly, so fewer cycles show a leak as well), a tenth of them.
    const int warmUp = Setting("QOR_RELOAD_WARMUP", QOR_DEFAULT_RELOAD_WARMUP / kShorter);
    int counted = Setting("QOR_RELOAD_CYCLES", QOR_DEFAULT_RELOAD_CYCLES / kShorter);
    int done = 0;
    for (; done < warmUp; ++done) {
      cycle(done);
      if (HasFatalFailure()) return;
    }
    // The counted cycles run in two halves, each measured. What a cycle leaves shows in both; a
    // block the runtime or Wine takes once (a heap segment, a dispatcher's stack) shows in one
    // only, so the smaller half's figure is the one held to the bound.
    const int half = counted / 2;
    QorMQ_Reset();  // the queue's dispatcher threads end; they come and go as it needs them
    const hostkit::ProcessSlots before = hostkit::CountProcessSlots();
    for (; done < warmUp + half; ++done) {
      cycle(done);
      if (HasFatalFailure()) return;
    }
    QorMQ_Reset();
    const hostkit::ProcessSlots middle = hostkit::CountProcessSlots();
    for (; done < warmUp + 2 * half; ++done) {
      cycle(done);
      if (HasFatalFailure()) return;
    }
    QorMQ_Reset();
    const hostkit::ProcessSlots after = hostkit::CountProcessSlots();
    const long long firstHalf = (middle.memoryInUse - before.memoryInUse) / half;
    const long long secondHalf = (after.memoryInUse - middle.memoryInUse) / half;
    const long long perCycle = std::min(firstHalf, secondHalf);
    counted = 2 * half;
    RecordProperty("memory_before", std::to_string(before.memoryInUse));
    RecordProperty("memory_after", std::to_string(after.memoryInUse));
    RecordProperty("bytes_a_cycle", std::to_string(perCycle));
    RecordProperty("committed_private_a_cycle",
                   std::to_string((after.committedPrivate - before.committedPrivate) / counted));
    RecordProperty("open_handles_before", before.openHandles);
    RecordProperty("open_handles_after", after.openHandles);
    std::printf(
        "reload cycles: %d counted, %lld heap bytes a cycle (halves %lld and %lld; %lld -> %lld), "
        "committed private %lld -> %lld, handles %d -> %d\n",
        counted, perCycle, firstHalf, secondHalf, before.memoryInUse, after.memoryInUse,
        before.committedPrivate, after.committedPrivate, before.openHandles, after.openHandles);
    if (kMemoryCounted) {
      EXPECT_LT(perCycle, kMostBytesACycle);
    }
    EXPECT_EQ(after.freeTlsSlots, before.freeTlsSlots);
    // Wine opens a few handles of its own once, some tens of cycles in; what a cycle leaked
    // would count once a cycle.
    constexpr int kOnceOnly = 8;
    EXPECT_LE(after.openHandles, before.openHandles + kOnceOnly);
    EXPECT_EQ(delivered, done);
  }

  int delivered = 0;

  hostkit::DynamicLibrary xmlLibrary;
  testsupport::TempDir dir;
  testsupport::QueueFile queue{dir.DatabasePath()};
};

TEST_F(ReloadCyclesTest, OnOneThread) {
  Measure([&](int cycle) {
    QueueStoredRecord(cycle);
    testsupport::ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    RegistrationOnOffer registration("reload", Recorder<1>);
    ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
    ASSERT_EQ(registration.Answer(), 1);  // a fresh registry: the last one went with its module
    DeliverLiveRecordAndWaitForBoth(cycle);
    ASSERT_EQ(module.UnloadWithin(), 0);
    QorSE_Reset();
    module.Close();
  });
}

TEST_F(ReloadCyclesTest, LoadOnALongLivedThreadUnloadOnAnother) {
  HostThread loader;
  Measure([&](int cycle) {
    QueueStoredRecord(cycle);
    testsupport::ModuleUnderTest* module = nullptr;
    RegistrationOnOffer registration("reload", Recorder<1>);
    loader.Run([&] {
      module = new testsupport::ModuleUnderTest();
      if (!module->Loaded()) return;
      registration.During([&] { return module->load(0); });
    });
    ASSERT_TRUE(module->Loaded());
    ASSERT_EQ(registration.Answer(), 1);
    DeliverLiveRecordAndWaitForBoth(cycle);
    ASSERT_EQ(module->UnloadWithin(), 0);
    QorSE_Reset();
    delete module;  // unloads the module on this thread
  });
}

TEST_F(ReloadCyclesTest, RegistrationsArrivingWhileUnloadRuns) {
  // Long-lived registrar threads, as a host's are (threads made and ended every cycle would
  // count the C library's own thread caches): each cycle they register new types from before
  // Unload until twice after it has returned.
  constexpr int kRegistrars = 4;
  constexpr int kMostEach = 200;
  std::vector<std::unique_ptr<HostThread>> registrars;
  for (int r = 0; r < kRegistrars; ++r) registrars.push_back(std::make_unique<HostThread>());
  Measure([&](int cycle) {
    QueueStoredRecord(cycle);
    testsupport::ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    RegistrationOnOffer registration("reload", Recorder<1>);
    ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
    DeliverLiveRecordAndWaitForBoth(cycle);
    std::atomic<bool> unloaded{false};
    std::atomic<int> running{0};
    for (int r = 0; r < kRegistrars; ++r) {
      registrars[r]->Post([&, r] {
        const platform::WideString type = testsupport::W("late" + std::to_string(r));
        ++running;
        // At most kMostEach a cycle, yielding between them: under valgrind, whose threads take
        // turns, unbounded registrations would starve Unload itself.
        int afterUnload = 0;
        for (int made = 0; afterUnload < 2 && made < kMostEach; ++made) {
          if (unloaded.load()) ++afterUnload;
          QorSE_CallRoute(kRoute, type.c_str(), Recorder<2>, nullptr);
          std::this_thread::yield();
        }
      });
    }
    while (running.load() < kRegistrars) std::this_thread::yield();
    ASSERT_EQ(module.UnloadWithin(), 0);
    unloaded.store(true);
    for (auto& registrar : registrars) registrar->Wait();
    testsupport::ClearDebugLines();
    QorSE_Reset();
    module.Close();
  });
}

}  // namespace
}  // namespace integrationtest
