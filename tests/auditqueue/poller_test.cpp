// The audit poller's passes, pauses and stops, driven through a pace of the test's own: a fake
// queue in place of the database and a recorder in place of the pauses, so no test waits for a
// pause to run out.
#include "auditqueue/poller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "registry/hook_log_proc_mgr.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/scripted_pace.h"
#include "tests/support/wide.h"

using testsupport::DeliveryLog;
using testsupport::Recorder;
using testsupport::W;

namespace {

platform::WideString Record(const std::string& type, int n) {
  return testsupport::WideRecordText(type, "N", std::to_string(n));
}

// A queue per type, drained 50 records a fetch, and the pauses the poller asked for. The pause
// recorder stops the poller after `pausesBeforeStop` pauses.
struct FakeWorld {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, std::deque<platform::WideString>> queues;
  std::vector<std::string> fetches;
  std::vector<uint32_t> pauses;
  size_t pausesBeforeStop = 1000000;
  void (*duringFetch)(FakeWorld&) = nullptr;
  bool fileFails = false;  // every fetch reports a failure of the file

  // A pace over this world; with `fakePauses` its pauses are recorded and end at once (the
  // poller ends after `pausesBeforeStop`), else they are the stop's real wait.
  testsupport::ScriptedPace Pace(bool fakePauses) {
    testsupport::ScriptedPace pace;
    pace.fetch = [this](const platform::WideString& type, qorlog::CAuditRecordSink& sink,
                        const platform::StopToken&) {
      if (duringFetch != nullptr) duringFetch(*this);
      std::vector<platform::WideString> contents;
      {
        std::lock_guard<std::mutex> hold(lock);
        fetches.push_back(testsupport::U8(type));
        auto& queue = queues[testsupport::U8(type)];
        while (!queue.empty() && contents.size() < 50) {
          contents.push_back(queue.front());
          queue.pop_front();
        }
        changed.notify_all();
      }
      for (const platform::WideString& content : contents) sink.Deliver(content.c_str());
      return !fileFails;
    };
    if (fakePauses) {
      pace.pause = [this](uint32_t ms, const platform::StopToken&) {
        pauses.push_back(ms);
        return pauses.size() >= pausesBeforeStop;
      };
    }
    return pace;
  }
  // The poller the passes run on (RunPasses): a stop made during a fetch goes to it.
  qorlog::CAuditPoller* poller = nullptr;
};

class PollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qorlog::CLogTypeWatcher::DestroyInstance();
    DeliveryLog::Get().Clear();
  }
  void TearDown() override { qorlog::CLogTypeWatcher::DestroyInstance(); }
  // Runs passes on this thread, on a poller of the test's own, until the recorder has seen
  // `pauses` pauses.
  void RunPasses(size_t pauses) {
    world.pausesBeforeStop = pauses;
    pace = world.Pace(true);
    world.poller = &poller;
    EXPECT_EQ(poller.RunPasses(*qorlog::CLogTypeWatcher::Instance(), pace), 0u);
  }
  void Watch(const std::string& type, HookLogCallback callback) {
    qorlog::CLogTypeWatcher::WatchType(W(type).c_str());
    qorlog::CHookLogProcMgr::Instance()->AddProc(W(type), callback);
  }
  FakeWorld world;
  testsupport::ScriptedPace pace;
  qorlog::CAuditPoller poller;
};

TEST_F(PollerTest, NoWatchedTypesMeansIdlePassesAndNoFetch) {
  RunPasses(3);
  EXPECT_EQ(world.pauses, (std::vector<uint32_t>{10000, 10000, 10000}));
  EXPECT_TRUE(world.fetches.empty());
}

TEST_F(PollerTest, OnlyTypesWithRecordsArePausedAfter) {
  Watch("first-empty", Recorder<1>);
  Watch("second-full", Recorder<2>);
  world.queues["second-full"] = {Record("second-full", 1), Record("second-full", 2)};
  RunPasses(3);
  EXPECT_EQ(world.pauses, (std::vector<uint32_t>{1000, 5000, 10000}));
  EXPECT_EQ(world.fetches,
            (std::vector<std::string>{"first-empty", "second-full", "first-empty", "second-full"}));
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{2, 2}));
}

TEST_F(PollerTest, DrainsAQueueFiftyRecordsAPass) {
  Watch("drain", Recorder<3>);
  for (int n = 0; n < 120; ++n) world.queues["drain"].push_back(Record("drain", n));
  RunPasses(7);
  EXPECT_EQ(world.pauses, (std::vector<uint32_t>{1000, 5000, 1000, 5000, 1000, 5000, 10000}));
  const auto entries = DeliveryLog::Get().Entries();
  ASSERT_EQ(entries.size(), 120u);
  for (int n = 0; n < 120; ++n) EXPECT_EQ(entries[n].text, Record("drain", n)) << n;
}

// A fetch that ended on a failure of the file (a writer's lock, a read-only file) ends the pass:
// every other type would wait out the same lock. What it delivered counts as records.
TEST_F(PollerTest, AFetchThatFailedEndsThePass) {
  Watch("locked-a", Recorder<12>);
  Watch("locked-b", Recorder<13>);
  world.queues["locked-a"] = {Record("locked-a", 1)};
  world.queues["locked-b"] = {Record("locked-b", 1)};
  world.fileFails = true;
  RunPasses(4);
  EXPECT_EQ(world.fetches, (std::vector<std::string>{"locked-a", "locked-a", "locked-a"}));
  EXPECT_EQ(world.pauses, (std::vector<uint32_t>{1000, 5000, 10000, 10000}));
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{12}));
}

TEST_F(PollerTest, ARecordGoesToTheHandlersOfItsOwnType) {
  Watch("queued-as", Recorder<4>);
  Watch("typed-as", Recorder<5>);
  world.queues["queued-as"] = {Record("typed-as", 1), Record("nobody", 2)};
  RunPasses(2);
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{5}));
  EXPECT_TRUE(world.queues["queued-as"].empty());
}

TEST_F(PollerTest, ATypeRegisteredDuringAPassIsFetchedFromTheNextPass) {
  Watch("early", Recorder<6>);
  world.duringFetch = [](FakeWorld& w) {
    if (w.fetches.empty()) qorlog::CLogTypeWatcher::WatchType(W("late").c_str());
  };
  RunPasses(2);
  EXPECT_EQ(world.fetches, (std::vector<std::string>{"early", "early", "late"}));
}

int QOR_CALL ThrowingOnFirst(const WCHAR* text) {
  if (testsupport::U8(text).find("<N>0<") != std::string::npos) throw std::runtime_error("bad");
  return Recorder<7>(text);
}

// The registry contains it; the next record and the rest of the pass go on.
TEST_F(PollerTest, ACallbackExceptionCostsOnlyItsRecord) {
  Watch("throwing", ThrowingOnFirst);
  world.queues["throwing"] = {Record("throwing", 0), Record("throwing", 1)};
  RunPasses(2);
  ASSERT_EQ(DeliveryLog::Get().Entries().size(), 1u);
  EXPECT_EQ(DeliveryLog::Get().Entries()[0].text, Record("throwing", 1));
}

TEST_F(PollerTest, AStopBeforeTheFirstLookRunsNoPass) {
  pace = world.Pace(true);
  Watch("never", Recorder<8>);
  poller.Stop();
  EXPECT_EQ(poller.RunPasses(*qorlog::CLogTypeWatcher::Instance(), pace), 0u);
  EXPECT_TRUE(world.fetches.empty());
  EXPECT_TRUE(world.pauses.empty());
}

TEST_F(PollerTest, AStopDuringARealPauseEndsTheThreadAtOnce) {
  Watch("paused", Recorder<9>);
  world.queues["paused"] = {Record("paused", 1)};
  pace = world.Pace(false);  // real pauses: 1000 ms, then 5000 ms
  qorlog::StartPoller(pace);
  {
    std::unique_lock<std::mutex> hold(world.lock);
    world.changed.wait(hold, [&] { return !world.fetches.empty(); });
  }
  const auto start = std::chrono::steady_clock::now();
  qorlog::StopPoller();  // returns once the thread has ended, long before the pause would
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  const size_t fetches = world.fetches.size();
  EXPECT_FALSE(qorlog::CLogTypeWatcher::Instance()->HoldsPollerThread());
  EXPECT_FALSE(qorlog::CLogTypeWatcher::Instance()->PollerRunning());
  EXPECT_EQ(fetches, 1u);
  // The record left the queue with its fetch, so it was delivered before the thread ended.
  EXPECT_EQ(DeliveryLog::Get().Entries().size(), 1u);
}

// A stop that comes while a fetch is under way: the fetch's records have left the queue, so
// every one of them is delivered; no further type is fetched.
TEST_F(PollerTest, AStopDuringAFetchStillDeliversWhatItFetched) {
  Watch("first", Recorder<10>);
  Watch("second", Recorder<11>);
  for (int n = 0; n < 3; ++n) {
    world.queues["first"].push_back(Record("first", n));
    world.queues["second"].push_back(Record("second", n));
  }
  world.duringFetch = [](FakeWorld& w) { w.poller->Stop(); };
  RunPasses(100);
  EXPECT_EQ(world.fetches, std::vector<std::string>{"first"});
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{10, 10, 10}));
  EXPECT_EQ(world.queues["second"].size(), 3u);
}

TEST_F(PollerTest, ASecondStartWhileRunningStartsNoSecondThread) {
  pace = world.Pace(false);
  qorlog::StartPoller(pace);
  ASSERT_TRUE(qorlog::CLogTypeWatcher::Instance()->HoldsPollerThread());
  qorlog::StartPoller(pace);
  EXPECT_TRUE(qorlog::CLogTypeWatcher::Instance()->HoldsPollerThread());
  const auto start = std::chrono::steady_clock::now();
  qorlog::StopPoller();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(qorlog::CLogTypeWatcher::Instance()->HoldsPollerThread());
}

TEST_F(PollerTest, StopWithoutAThreadLeavesItStopped) {
  qorlog::StopPoller();
  EXPECT_FALSE(qorlog::CLogTypeWatcher::Instance()->PollerRunning());
  EXPECT_FALSE(qorlog::CLogTypeWatcher::Instance()->HoldsPollerThread());
}

}  // namespace
