// Unload in the middle of a pass, through the exports: 50 queued records and a slow callback,
// Unload at many moments (before the select has ended, during the deletions, during the
// deliveries), also with a large table of another type that every statement has to scan. After
// each Unload every record is either delivered or still queued, never both and never neither;
// nothing arrives once Unload has returned; and Unload returns within its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contract/names.h"
#include "hostkit/environment.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/module_under_test.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace integrationtest {
namespace {

using std::chrono::milliseconds;
using testsupport::DeliveryLog;

constexpr int kBatch = 50;
// Unload waits at most for the callback that runs, 2 ms here; anything near this bound means that
// a stop was not seen (a pass of the poller lasts more than 5 s).
constexpr milliseconds kUnloadBound{2000};

std::atomic<int> g_callbackMs{2};

int QOR_CALL SlowRecorder(const WCHAR* text) {
  DeliveryLog::Get().Add(1, text);
  std::this_thread::sleep_for(milliseconds(g_callbackMs.load()));
  return 0;
}

std::string Content(int round, int i) {
  return testsupport::RecordText("stop", "N", std::to_string(round) + "-" + std::to_string(i));
}

class StopWithoutLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QorMQ_Reset();
    QorSE_Reset();
    queue.CreateTable();
    queue.Close();
  }
  void TearDown() override {
    RecordProperty("longest_unload_microseconds", static_cast<int>(longest.count()));
    // Of the rounds stopped before any row was deleted: how long the stop took to reach the
    // select or the first deletion inside SQLite.
    RecordProperty("longest_unload_before_any_deletion_microseconds",
                   static_cast<int>(longestUntouched.count()));
    RecordProperty("rounds_stopped_before_any_deletion", untouched);
    RecordProperty("rounds_stopped_among_the_deletions", partial);
    RecordProperty("rounds_stopped_after_the_deletions", whole);
  }

  // Queues a batch, runs `beforeLoad`, loads the module with a handler of its type, runs `moment`
  // (which returns when Unload is due), unloads, and checks the accounts of the batch.
  template <typename Moment>
  void Round(int round, Moment moment, const std::function<void()>& beforeLoad = {}) {
    queue.Exec("delete from auditTranslate where Type = 'stop'");
    queue.Exec("begin");
    for (int i = 0; i < kBatch; ++i) {
      queue.Insert(
          {"g" + std::to_string(round) + "-" + std::to_string(i), "stop", Content(round, i)});
    }
    queue.Exec("commit");
    queue.Close();
    DeliveryLog::Get().Clear();
    if (beforeLoad) beforeLoad();

    testsupport::ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    RegistrationOnOffer registration("stop", SlowRecorder);
    ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
    moment();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(module.UnloadWithin(), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const size_t atReturn = DeliveryLog::Get().Entries().size();
    QorSE_Reset();
    module.Close();

    longest = std::max(longest, took);
    EXPECT_LT(took, kUnloadBound) << "round " << round;
    const auto deliveries = DeliveryLog::Get().Entries();
    EXPECT_EQ(deliveries.size(), atReturn) << "delivered after Unload returned, round " << round;
    std::set<std::string> delivered;
    for (const auto& entry : deliveries) delivered.insert(testsupport::U8(entry.text));
    EXPECT_EQ(delivered.size(), deliveries.size()) << "delivered twice, round " << round;
    std::set<std::string> queued;
    for (const auto& row : queue.Rows("Type = 'stop'")) queued.insert(row.content.value_or(""));
    queue.Close();
    for (int i = 0; i < kBatch; ++i) {
      const size_t places = delivered.count(Content(round, i)) + queued.count(Content(round, i));
      EXPECT_EQ(places, 1u) << Content(round, i) << (places == 0 ? " lost" : " both");
    }
    if (delivered.empty()) {
      ++untouched;
      longestUntouched = std::max(longestUntouched, took);
    } else if (queued.empty()) {
      ++whole;
    } else {
      ++partial;
    }
  }

  // Unload `after` the Load, for each moment of `moments`; then once more as soon as the first
  // record has arrived: at most one record is in flight, so the rest stay queued.
  void Sweep(const std::vector<int>& moments) {
    int round = 0;
    for (int after : moments) {
      Round(round++, [after] { std::this_thread::sleep_for(milliseconds(after)); });
      if (HasFatalFailure()) return;
    }
    Round(round, [] { ASSERT_TRUE(DeliveryLog::Get().WaitForCount(1, std::chrono::minutes(2))); });
    EXPECT_LT(DeliveryLog::Get().Entries().size(), static_cast<size_t>(kBatch));
  }

  testsupport::TempDir dir;
  testsupport::QueueFile queue{dir.DatabasePath()};
  std::chrono::microseconds longest{0};
  std::chrono::microseconds longestUntouched{0};
  int untouched = 0;
  int partial = 0;
  int whole = 0;
};

TEST_F(StopWithoutLossTest, UnloadAtAnyMomentOfAPass) {
  Sweep({0, 1, 2, 3, 5, 8, 12, 20, 30, 50, 80, 120});
}

// Callbacks of 200 ms: Unload waits for the one that runs, not for the rest of the batch (which
// stays queued), so it returns within one callback and the bound.
TEST_F(StopWithoutLossTest, UnloadDuringSlowCallbacksWaitsForOneAtMost) {
  g_callbackMs.store(200);
  Round(0, [] { ASSERT_TRUE(DeliveryLog::Get().WaitForCount(3, std::chrono::minutes(1))); });
  g_callbackMs.store(2);
  EXPECT_LT(longest, kUnloadBound + milliseconds(200));
  EXPECT_LT(DeliveryLog::Get().Entries().size(), 6u);
}

// The select scans the whole table (a writer's table has no index), so it takes long; the stop
// must reach it inside SQLite.
TEST_F(StopWithoutLossTest, UnloadAtAnyMomentWithALargeTableOfAnotherType) {
  const int rows = std::stoi(hostkit::GetEnv("QOR_LARGE_TABLE_ROWS", "1000000"));
  queue.InsertOtherRows(rows);
  queue.Close();
  Sweep({0, 2, 5, 10, 20, 30, 50, 100, 300, 1000});
  EXPECT_EQ(queue.Count("Type = 'other'"), rows);
}

// Deterministically among the deletions: another connection holds the write lock, so the select
// reads the batch and the first deletion waits for the lock when Unload comes.
TEST_F(StopWithoutLossTest, UnloadWhileTheFirstDeletionWaitsForTheLock) {
  testsupport::FaultVfs vfs;  // forwards only; counts the lock refusals
  // Does this process's VFS see the module's connections? Only where the module uses the same
  // SQLite library (Linux: the system's shared one; the Windows DLL has its own inside).
  int moduleOpens = 0;
  Round(
      0,
      [&] {
        ASSERT_TRUE(DeliveryLog::Get().WaitForCount(kBatch, std::chrono::minutes(1)));
        moduleOpens = vfs.Seen(testsupport::FaultVfs::Operation::Open);
      },
      [&] { vfs.ResetCounts(contract::kQueueFileName); });
  if (HasFatalFailure()) return;
  if (moduleOpens == 0) {
    GTEST_SKIP() << "the module's SQLite is not this process's: its lock attempts are not seen";
  }
  testsupport::QueueFile writer(dir.DatabasePath());
  int refusals = 0;
  Round(
      1, [&] { ASSERT_TRUE(vfs.WaitForLockRefusals(refusals + 2, 60000)); },
      [&] {
        writer.Exec("begin immediate");
        refusals = vfs.LockRefusals();
      });
  writer.Exec("rollback");
  EXPECT_TRUE(DeliveryLog::Get().Entries().empty());
  EXPECT_EQ(queue.Count("Type = 'stop'"), kBatch);
}

}  // namespace
}  // namespace integrationtest
