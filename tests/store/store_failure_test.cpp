// The store under a locked file and failing input/output.
#include <sqlite3.h>

#include <atomic>

#include "contract/names.h"
#include "sqlite/sqlite_busy_wait.h"
#include "sqlite/sqlite_db.h"
#include "tests/store/store_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/lock_holder.h"

namespace storetest {
namespace {

using testsupport::FaultVfs;

class FailureTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    queue.CreateTable();
    InsertAll(RowsOf("login", "g", 3));
    queue.Close();
    ASSERT_EQ(store.EnsureReady(), 1);
  }
};

using testsupport::LockHolder;

using testsupport::FakeClock;

TEST_F(FailureTest, LockedFileEndsTheFetchSilentlyAfterTheBusyTime) {
  FakeClock clock;
  // Steps of 250 ms on the fake clock: 240 tries of the lock fill the 60 s, rather than 12000,
  // which are slow where file locks are (under Wine).
  clock.stepTakesMs = 250;
  SqliteBusyPolicy policy;
  clock.Drive(policy);
  store.busyPolicy = &policy;
  {
    LockHolder holder(dir.DatabasePath());
    EXPECT_TRUE(Fetch("login").empty());
  }
  EXPECT_EQ(clock.waitedMs, 60000);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(queue.Count(), 3);
}

TEST_F(FailureTest, ClearedKeepWaitingGivesUpAtOnce) {
  std::atomic<bool> keepWaiting{false};
  FakeClock clock;
  SqliteBusyPolicy policy;
  policy.keepWaiting = &keepWaiting;
  clock.Drive(policy);
  store.busyPolicy = &policy;
  LockHolder holder(dir.DatabasePath());
  EXPECT_TRUE(Fetch("login").empty());
  EXPECT_EQ(store.DeleteByGuid(testsupport::W("g0").c_str()), -1);
  EXPECT_EQ(clock.waitedMs, 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{TableLine("SQLITE_BUSY[5]: ")});
}

TEST_F(FailureTest, ShortBusyTimeOutOnTheRealClock) {
  SqliteBusyPolicy policy;
  policy.waitMs = 20;
  store.busyPolicy = &policy;
  LockHolder holder(dir.DatabasePath());
  EXPECT_TRUE(Fetch("login").empty());
}

// Rows of about one page each, so that every step to the next row reads the file.
class StepFaultTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    queue.CreateTable();
    for (int i = 0; i < 15; ++i) {
      queue.Insert({"g" + std::to_string(i), "big", std::to_string(i) + std::string(3000, '.')});
    }
    queue.Close();
    ASSERT_EQ(store.EnsureReady(), 1);
  }
  // Reads the store's select makes up to standing on the 10th row, counted on a twin select.
  int ReadsToTenthRow() {
    faults.ResetCounts(contract::kQueueFileName);
    CSqliteDB db;
    db.OpenDatabase(dir.DatabasePath().c_str());
    CSqliteQuery query = db.RunQuery("select * from auditTranslate where Type='big'");
    for (int row = 1; row < 10; ++row) query.Advance();
    return faults.Seen(FaultVfs::Operation::Read);
  }

  FaultVfs faults;
};

TEST_F(StepFaultTest, StepFailingAfterTheTenthRowKeepsWhatWasRead) {
  faults.Arm(FaultVfs::Operation::Read, SQLITE_IOERR_READ, ReadsToTenthRow(),
             contract::kQueueFileName);
  const auto fetched = Fetch("big");
  EXPECT_EQ(faults.Failed(), 1);
  ASSERT_EQ(fetched.size(), 10u);
  EXPECT_EQ(fetched[9], "9" + std::string(3000, '.'));
  const auto left = queue.Rows();
  ASSERT_EQ(left.size(), 5u);
  EXPECT_EQ(left[0].guid, "g10");
  EXPECT_TRUE(Lines().empty());
}

TEST_F(StepFaultTest, FailedDeleteWritesTheLineAndKeepsTheRow) {
  faults.Arm(FaultVfs::Operation::Write, SQLITE_FULL, 0, "", -1);
  EXPECT_EQ(store.DeleteByGuid(testsupport::W("g3").c_str()), -1);
  faults.Disarm();
  EXPECT_EQ(Lines(),
            std::vector<std::string>{TableLine("SQLITE_FULL[13]: database or disk is full")});
  EXPECT_EQ(queue.Count("Guid = 'g3'"), 1);
  EXPECT_EQ(queue.Count(), 15);
}

TEST_F(StepFaultTest, FetchWhoseDeletionsFailReturnsTheRowsThatStay) {
  // Reads pass, every write fails: the rows are returned but stay for a later fetch.
  faults.Arm(FaultVfs::Operation::Write, SQLITE_IOERR_WRITE, 0, "", -1);
  EXPECT_EQ(Fetch("big").size(), 15u);
  faults.Disarm();
  EXPECT_EQ(Lines().size(), 15u);
  EXPECT_EQ(queue.Count(), 15);
}

}  // namespace
}  // namespace storetest
