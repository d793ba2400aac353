// The store under a locked file and failing input/output.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>

#include "contract/names.h"
#include "platform/kernel.h"
#include "sqlite/sqlite_busy_wait.h"
#include "sqlite/sqlite_db.h"
#include "store/store_text.h"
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

using testsupport::FakeClock;
using testsupport::LockHolder;

// The store's busy wait driven by a fake clock of 250 ms steps: 240 tries of the lock fill the
// 60 s, rather than 12000, which are slow where file locks are (under Wine).
struct FakeBusyWait {
  explicit FakeBusyWait(qorlog::CAuditTranslateDb& store) {
    clock.stepTakesMs = 250;
    clock.Drive(policy);
    store.busyPolicy = &policy;
  }
  FakeClock clock;
  qorlog::SqliteBusyPolicy policy;
};

TEST_F(FailureTest, LockedFileEndsTheFetchWithOneLineAfterOneBusyTime) {
  FakeBusyWait wait(store);
  FakeClock& clock = wait.clock;
  {
    LockHolder holder(dir.DatabasePath());
    EXPECT_TRUE(Fetch("login").empty());
  }
  EXPECT_EQ(clock.waitedMs, 60000);
  EXPECT_EQ(Lines(), std::vector<std::string>{TableLine("SQLITE_BUSY[5]: database is locked")});
  EXPECT_TRUE(store.fetchFailed);
  EXPECT_EQ(queue.Count(), 3);
}

// A writer's open write transaction: the rows are read, the first deletion waits out one busy
// time-out and ends the fetch; nothing is delivered, nothing is lost, and once the writer is done
// every row arrives once.
TEST_F(FailureTest, WritersTransactionCostsOneBusyTimeOutAndLosesNothing) {
  FakeBusyWait wait(store);
  FakeClock& clock = wait.clock;
  QueueFile writer(dir.DatabasePath());
  writer.Exec("begin immediate");
  for (int pass = 0; pass < 3; ++pass) {
    clock.waitedMs = 0;
    EXPECT_TRUE(Fetch("login").empty());
    EXPECT_EQ(clock.waitedMs, 60000) << "pass " << pass;
    EXPECT_TRUE(store.fetchFailed);
  }
  EXPECT_EQ(Lines().size(), 3u);
  writer.Exec("rollback");
  writer.Close();
  EXPECT_EQ(Fetch("login"), ContentsOf(RowsOf("login", "g", 3)));
  EXPECT_FALSE(store.fetchFailed);
  EXPECT_EQ(queue.Count(), 0);
}

// A file without the table, locked by another process: the table test waits out one busy
// time-out, writes one line and ends the pass, whatever the number of watched types; no
// creation is tried on a locked file.
TEST(LockedFileWithoutTableTest, CostsOneTimeOutAndOneLineAPass) {
  testsupport::ClearDebugLines();
  testsupport::TempDir dir;
  {
    QueueFile file(dir.DatabasePath());
    file.Exec("create table other(x)");
  }
  qorlog::CAuditTranslateDb store{};
  FakeBusyWait wait(store);
  FakeClock& clock = wait.clock;
  LockHolder holder(dir.DatabasePath());
  for (int pass = 0; pass < 2; ++pass) {
    clock.waitedMs = 0;
    for (const char* type : {"A", "B", "C"}) {
      std::vector<platform::WideString> contents;
      store.FetchByType(testsupport::W(type).c_str(), contents);
      if (store.fetchFailed) break;
    }
    EXPECT_EQ(clock.waitedMs, 60000) << "pass " << pass;
  }
  EXPECT_EQ(testsupport::CapturedNarrowLines(),
            (std::vector<std::string>{MasterLine("SQLITE_BUSY[5]: "),
                                      TableLine("SQLITE_BUSY[5]: database is locked")}));
}

// The line is written in the channel's encoding: read back in the system's code page where that
// is UTF-8 (Linux) or code page 936, it says what it says in Chinese.
TEST_F(FailureTest, TheFailureLineReadsInTheChannelsEncoding) {
  const uint32_t codePage = platform::GetACP();
  if (codePage != 65001 && codePage != 936) GTEST_SKIP() << "code page " << codePage;
  qorlog::SqliteBusyPolicy noWait;
  noWait.waitMs = 0;
  store.busyPolicy = &noWait;
  LockHolder holder(dir.DatabasePath());
  EXPECT_TRUE(Fetch("login").empty());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  platform::WideString wide;
  ASSERT_TRUE(qorlog::storetext::ToWide(lines[0].c_str(), wide));
  EXPECT_EQ(testsupport::U8(wide),
            "Sqlite\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93"
            "auditTranslate\xe6\x93\x8d\xe4\xbd\x9c\xe5\xa4\xb1\xe8\xb4\xa5,SQLITE_BUSY[5]: "
            "database is locked");
}

TEST_F(FailureTest, ARequestedStopGivesUpAtOnce) {
  platform::StopToken requested;
  requested.RequestStop();
  stop = &requested;
  FakeClock clock;
  qorlog::SqliteBusyPolicy policy;
  clock.Drive(policy);
  store.busyPolicy = &policy;
  LockHolder holder(dir.DatabasePath());
  EXPECT_TRUE(Fetch("login").empty());
  EXPECT_EQ(clock.waitedMs, 0);
  EXPECT_TRUE(Lines().empty()) << "a stop that was asked writes no failure line";
}

TEST_F(FailureTest, ShortBusyTimeOutOnTheRealClock) {
  qorlog::SqliteBusyPolicy policy;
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
  // The 15 rows again, in a table of their own.
  void Refill() {
    queue.Exec("delete from auditTranslate");
    for (int i = 0; i < 15; ++i) {
      queue.Insert({"g" + std::to_string(i), "big", std::to_string(i) + std::string(3000, '.')});
    }
    queue.Close();
  }
  // The reads of the file that a whole fetch of the 15 rows makes.
  int ReadsOfAWholeFetch() {
    faults.ResetCounts(contract::kQueueFileName);
    EXPECT_EQ(Fetch("big").size(), 15u);
    return faults.Seen(FaultVfs::Operation::Read);
  }

  FaultVfs faults;
};

// One failed read at each point of a fetch in turn: the rows delivered are the first ones, in
// order, each once; every other row is still queued; a fetch that failed says so in one line.
TEST_F(StepFaultTest, AFailedReadAtAnyPointDeliversAPrefixAndKeepsTheRest) {
  const std::vector<std::string> all = [] {
    std::vector<std::string> contents;
    for (int i = 0; i < 15; ++i) contents.push_back(std::to_string(i) + std::string(3000, '.'));
    return contents;
  }();
  faults.ResetCounts(contract::kQueueFileName);
  const int reads = ReadsOfAWholeFetch();
  ASSERT_GT(reads, 10);
  for (int point = 0; point < reads; point += 3) {
    testsupport::ClearDebugLines();
    Refill();
    faults.Arm(FaultVfs::Operation::Read, SQLITE_IOERR_READ, point, contract::kQueueFileName);
    const auto fetched = Fetch("big");
    faults.Disarm();
    ASSERT_LE(fetched.size(), all.size());
    EXPECT_TRUE(std::equal(fetched.begin(), fetched.end(), all.begin())) << "point " << point;
    EXPECT_EQ(static_cast<size_t>(queue.Count()), all.size() - fetched.size()) << "point " << point;
    EXPECT_LE(Lines().size(), 1u) << "point " << point;
    EXPECT_EQ(Lines().size(), store.fetchFailed ? 1u : 0u) << "point " << point;
  }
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

TEST_F(StepFaultTest, FetchWhoseFirstDeletionFailsDeliversNothingAndSaysSoOnce) {
  // Reads pass, every write fails: the first deletion ends the fetch, every row stays.
  faults.Arm(FaultVfs::Operation::Write, SQLITE_IOERR_WRITE, 0, "", -1);
  EXPECT_TRUE(Fetch("big").empty());
  faults.Disarm();
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_EQ(queue.Count(), 15);
  EXPECT_EQ(Fetch("big").size(), 15u);
}

}  // namespace
}  // namespace storetest
