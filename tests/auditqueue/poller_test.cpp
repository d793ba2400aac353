// The audit poller's passes, pauses and stops, driven through a pace of the test's own: a fake
// queue in place of the database and a recorder in place of the pauses, so no test waits for a
// pause to run out.
#include "auditqueue/poller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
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
      pace.pause = [this](qorlog::PauseKind kind, const platform::StopToken&) {
        pauses.push_back(qorlog::PauseLengthMs(kind));
        return pauses.size() >= pausesBeforeStop;
      };
    }
    return pace;
  }
  // The stop of the passes run on the test's thread: a stop made during a fetch requests it.
  platform::StopToken* stop = nullptr;
};

class PollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qorlog::CLogTypeWatcher::DestroyInstance();
    DeliveryLog::Get().Clear();
  }
  void TearDown() override { qorlog::CLogTypeWatcher::DestroyInstance(); }
  // Runs passes on this thread, with a stop of the test's own, until the recorder has seen
  // `pauses` pauses.
  void RunPasses(size_t pauses) {
    world.pausesBeforeStop = pauses;
    pace = world.Pace(true);
    world.stop = &stop;
    EXPECT_EQ(qorlog::RunPassesForTests(qorlog::CLogTypeWatcher::SharedInstance(), pace, stop), 0u);
  }
  static bool PollerRunning() { return qorlog::CAuditPoller::Get().RunningForTests(); }
  void Watch(const std::string& type, HookLogCallback callback) {
    qorlog::CLogTypeWatcher::WatchType(W(type).c_str());
    qorlog::CHookLogProcMgr::Instance()->AddProc(W(type), callback);
  }
  FakeWorld world;
  testsupport::ScriptedPace pace;
  platform::StopToken stop;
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

// The pass asks first which watched types have rows (here: the world's non-empty queues), then
// fetches exactly those, in snapshot order, with a pause after each that had records.
TEST_F(PollerTest, OnlyTheTypesFoundQueuedAreFetchedInSnapshotOrder) {
  std::vector<std::string> watched;
  for (int k = 0; k < 200; ++k) {
    watched.push_back("many-" + std::to_string(k));
    Watch(watched.back(), Recorder<14>);
  }
  for (int k : {150, 3, 97}) world.queues[watched[k]] = {Record(watched[k], k)};
  pace = world.Pace(true);
  pace.findQueued = [this](const std::vector<platform::WideString>& types,
                           std::vector<size_t>& queued, const platform::StopToken&) {
    std::lock_guard<std::mutex> hold(world.lock);
    queued.clear();
    for (size_t i = 0; i < types.size(); ++i) {
      if (!world.queues[testsupport::U8(types[i])].empty()) queued.push_back(i);
    }
    return true;
  };
  world.pausesBeforeStop = 6;
  world.stop = &stop;
  EXPECT_EQ(qorlog::RunPassesForTests(qorlog::CLogTypeWatcher::SharedInstance(), pace, stop), 0u);
  EXPECT_EQ(world.fetches, (std::vector<std::string>{"many-3", "many-97", "many-150"}));
  EXPECT_EQ(world.pauses, (std::vector<uint32_t>{1000, 1000, 1000, 5000, 10000, 10000}));
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{14, 14, 14}));
}

// A question the file refuses ends the pass as a failed fetch does; indexes out of range or out
// of order are passed over.
TEST_F(PollerTest, AFindThatFailsOrAnswersAmissFetchesNothingAmiss) {
  Watch("a", Recorder<15>);
  Watch("b", Recorder<15>);
  world.queues["a"] = {Record("a", 1)};
  world.queues["b"] = {Record("b", 1)};
  int asked = 0;
  pace = world.Pace(true);
  pace.findQueued = [&](const std::vector<platform::WideString>&, std::vector<size_t>& queued,
                        const platform::StopToken&) {
    queued = {1, 0, 1, 7};  // only the first 1 is kept
    return ++asked != 1;    // the first question is refused
  };
  world.pausesBeforeStop = 3;
  world.stop = &stop;
  EXPECT_EQ(qorlog::RunPassesForTests(qorlog::CLogTypeWatcher::SharedInstance(), pace, stop), 0u);
  EXPECT_EQ(world.fetches, (std::vector<std::string>{"b"}));
  EXPECT_EQ(world.pauses, (std::vector<uint32_t>{10000, 1000, 5000}));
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
  stop.RequestStop();
  EXPECT_EQ(qorlog::RunPassesForTests(qorlog::CLogTypeWatcher::SharedInstance(), pace, stop), 0u);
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
  EXPECT_FALSE(PollerRunning());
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
  world.duringFetch = [](FakeWorld& w) { w.stop->RequestStop(); };
  RunPasses(100);
  EXPECT_EQ(world.fetches, std::vector<std::string>{"first"});
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{10, 10, 10}));
  EXPECT_EQ(world.queues["second"].size(), 3u);
}

TEST_F(PollerTest, ASecondStartWhileRunningStartsNoSecondThread) {
  pace = world.Pace(false);
  qorlog::StartPoller(pace);
  ASSERT_TRUE(PollerRunning());
  qorlog::StartPoller(pace);
  EXPECT_TRUE(PollerRunning());
  const auto start = std::chrono::steady_clock::now();
  qorlog::StopPoller();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(PollerRunning());
}

TEST_F(PollerTest, StopWithoutAThreadLeavesItStopped) {
  qorlog::StopPoller();
  EXPECT_FALSE(PollerRunning());
}

}  // namespace

namespace {

// The thread every fetch ran on, and the passes' pauses; the pace ends the thread after `passes`
// pauses. `duringFirstFetch` runs on the poller thread, inside its first fetch.
struct ThreadLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint64_t> fetchThreads;
  std::vector<std::string> fetchTypes;
  size_t pauses = 0;
  size_t passes = 3;
  std::function<void()> duringFirstFetch;

  testsupport::ScriptedPace Pace() {
    testsupport::ScriptedPace pace;
    pace.fetch = [this](const platform::WideString& type, qorlog::CAuditRecordSink&,
                        const platform::StopToken&) {
      bool first;
      {
        std::lock_guard<std::mutex> hold(lock);
        first = fetchThreads.empty();
        fetchThreads.push_back(platform::CurrentThreadId());
        fetchTypes.push_back(testsupport::U8(type));
      }
      if (first && duringFirstFetch) duringFirstFetch();
      return true;
    };
    pace.pause = [this](qorlog::PauseKind, const platform::StopToken&) {
      std::lock_guard<std::mutex> hold(lock);
      ++pauses;
      changed.notify_all();
      return pauses >= passes;
    };
    return pace;
  }
  // Waits until `count` pauses have begun; returns how many have.
  size_t WaitForPauses(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return pauses >= count; });
    return pauses;
  }
};

class PollerLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qorlog::CLogTypeWatcher::DestroyInstance();
    qorlog::CLogTypeWatcher::WatchType(W("life").c_str());
  }
  void TearDown() override {
    qorlog::StopPoller();
    qorlog::CLogTypeWatcher::DestroyInstance();
  }
  static bool PollerRunning() { return qorlog::CAuditPoller::Get().RunningForTests(); }
  ThreadLog log;
  testsupport::ScriptedPace pace;
};

// A stop from the poller thread's own fetch does not wait for itself, and a start from there
// takes that same thread back: every pass runs on it, and no second thread is made.
TEST_F(PollerLifeTest, AStopAndAStartFromThePollerThreadTakeItBack) {
  log.duringFirstFetch = [] {
    qorlog::StopPoller();
    qorlog::StartPoller();  // the pace it had stays
  };
  pace = log.Pace();
  qorlog::StartPoller(pace);
  log.WaitForPauses(log.passes);
  qorlog::StopPoller();
  ASSERT_EQ(log.fetchThreads.size(), log.passes);
  for (uint64_t id : log.fetchThreads) EXPECT_EQ(id, log.fetchThreads[0]);
  EXPECT_FALSE(PollerRunning());
}

// Starts and stops carrying an order apply only when newer than the last applied.
TEST_F(PollerLifeTest, AStartOrStopOlderThanTheLastAppliedChangesNothing) {
  log.passes = 1000000;
  pace = log.Pace();
  constexpr uint64_t kBase = 1000;
  qorlog::StopPoller(kBase + 2);
  qorlog::StartPoller(pace, kBase + 1);  // decided before that stop
  EXPECT_FALSE(PollerRunning());
  qorlog::StartPoller(pace, kBase + 4);
  EXPECT_TRUE(PollerRunning());
  qorlog::StopPoller(kBase + 3);  // decided before that start
  EXPECT_TRUE(PollerRunning());
  qorlog::StopPoller(kBase + 5);
  EXPECT_FALSE(PollerRunning());
}

// A start while a thread polls points it at the list in place: what the next Load watches after
// an Unload whose stop came too late is polled.
TEST_F(PollerLifeTest, AStartWhileRunningPollsTheListInPlace) {
  log.passes = 1000000;
  pace = log.Pace();
  qorlog::StartPoller(pace);
  log.WaitForPauses(1);
  qorlog::CLogTypeWatcher::DestroyInstance();
  qorlog::CLogTypeWatcher::WatchType(W("after").c_str());
  qorlog::StartPoller(pace);
  log.WaitForPauses(log.WaitForPauses(0) + 2);  // one whole pass after the start
  qorlog::StopPoller();
  std::lock_guard<std::mutex> hold(log.lock);
  ASSERT_FALSE(log.fetchTypes.empty());
  EXPECT_EQ(log.fetchTypes.front(), "life");
  EXPECT_EQ(log.fetchTypes.back(), "after");
}

// A thread that ended without a stop (here its pace ended it; on Windows ExitThread or
// TerminateThread would too) is replaced by the next start: the passes go on.
TEST_F(PollerLifeTest, AStartReplacesAThreadThatEndedWithoutAStop) {
  log.passes = 1;
  pace = log.Pace();
  qorlog::StartPoller(pace);
  log.WaitForPauses(1);
  while (PollerRunning()) std::this_thread::yield();  // the thread ends after its first pause
  {
    std::lock_guard<std::mutex> hold(log.lock);
    log.passes = 1000000;
  }
  qorlog::StartPoller(pace);
  ASSERT_TRUE(PollerRunning());
  log.WaitForPauses(2);
  qorlog::StopPoller();
  std::lock_guard<std::mutex> hold(log.lock);
  EXPECT_GE(log.fetchTypes.size(), 2u);  // a pass of each thread
}

// A thread taken back from its own callback takes its stop back whole: its next pause is a real
// one again, not one that ends at once on a stop left signalled (which would fetch without pause).
TEST_F(PollerLifeTest, AThreadTakenBackPausesForReal) {
  log.duringFirstFetch = [] {
    qorlog::StopPoller();
    qorlog::StartPoller();
  };
  std::atomic<int> pausesEndedEarly{0};
  pace = log.Pace();
  pace.pause = [&](qorlog::PauseKind kind, const platform::StopToken& stop) {
    {
      std::lock_guard<std::mutex> hold(log.lock);
      ++log.pauses;
      log.changed.notify_all();
    }
    // The module's own pause, of its real length: only the test's stop ends it.
    const bool stopped = stop.WaitForStop(qorlog::PauseLengthMs(kind));
    if (!stopped) ++pausesEndedEarly;
    return stopped;
  };
  qorlog::StartPoller(pace);
  log.WaitForPauses(1);
  qorlog::StopPoller();
  EXPECT_EQ(pausesEndedEarly.load(), 0);
  std::lock_guard<std::mutex> hold(log.lock);
  EXPECT_EQ(log.fetchTypes.size(), 1u);
}

}  // namespace
