#include "sqlite/sqlite_db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/kernel.h"
#include "tests/sqlite/raised.h"
#include "tests/support/fake_clock.h"
#include "tests/support/lock_holder.h"
#include "tests/support/temp_dir.h"

namespace {

using layertest::RaisedBy;

// SQLite's number for SQLITE_INTERRUPT, under a name that differs from the library's macro, which
// would replace it here if sqlite3.h were included.
constexpr int SQLITE_INTERRUPT_CODE = 9;

// GoogleTest builds a new fixture for each test, so no test sees another's database. Connections
// are locals of the test bodies and therefore close before the folder member is destroyed.
class SqliteDbTest : public ::testing::Test {
 protected:
  // Gives a path only; the file appears once a connection writes to it.
  std::string File() const { return dir.Path() + "/layer.db"; }

  testsupport::TempDir dir;
};

// A new object waits as the default policy says (CSqliteDB() is CSqliteDB(SqliteBusyPolicy())),
// which a locked file shows on the fake clock below.
TEST_F(SqliteDbTest, NewObjectWaitsSixtySecondsForALock) {
  EXPECT_EQ(qorlog::SqliteBusyPolicy().waitMs, 60000);
}

TEST_F(SqliteDbTest, OpenCreatesTheFile) {
  qorlog::CSqliteDB db;
  db.OpenDatabase(File().c_str());
  // SQLite may put off creating the file until a statement needs it, so a table is made before the
  // file is looked for. Creating a table changes no rows, hence 0.
  EXPECT_EQ(db.ExecuteStatement("create table t(x)"), 0);
  db.CloseDatabase();
  EXPECT_TRUE(std::filesystem::exists(File()));
}

TEST_F(SqliteDbTest, FailedOpenRaisesTheLibraryText) {
  qorlog::CSqliteDB db;
  // SQLite creates a missing file but not missing folders, so this open must fail.
  const std::string missing = dir.Path() + "/no/such/folder/x.db";
  const auto raised = RaisedBy([&] { db.OpenDatabase(missing.c_str()); });
  EXPECT_EQ(raised.code, 14);
  EXPECT_EQ(raised.message, "SQLITE_CANTOPEN[14]: unable to open database file");
  // The failed handle stays for CloseDatabase (and the leak checker) to deal with.
  db.CloseDatabase();
  // Closing a second time must raise nothing.
  db.CloseDatabase();
}

TEST_F(SqliteDbTest, NeverOpenedOrClosedIsNotOpen) {
  qorlog::CSqliteDB never;
  qorlog::CSqliteDB closed;
  closed.OpenDatabase(File().c_str());
  closed.CloseDatabase();
  for (qorlog::CSqliteDB* db : {&never, &closed}) {
    // The 1000 in the expected text marks an error of the layer itself, not a result code from
    // SQLite.
    EXPECT_EQ(RaisedBy([&] { db->ExecuteStatement("select 1"); }).message, layertest::kNotOpen);
    EXPECT_EQ(RaisedBy([&] { db->RunQuery("select 1"); }).message, layertest::kNotOpen);
  }
}

TEST_F(SqliteDbTest, ExecuteStatementRunsEveryStatementAndCountsTheLastChange) {
  qorlog::CSqliteDB db;
  db.OpenDatabase(File().c_str());
  EXPECT_EQ(db.ExecuteStatement("create table t(x); insert into t values(1),(2),(3);"), 3);
  // The delete removes 2 and 3, and the create table after it leaves that count of 2 standing.
  EXPECT_EQ(db.ExecuteStatement("delete from t where x > 1; create table u(y)"), 2);
  // An update that matches no row sets the count back to 0 rather than leaving the earlier 2.
  EXPECT_EQ(db.ExecuteStatement("update t set x = 5 where x = 99"), 0);
}

TEST_F(SqliteDbTest, FailedExecuteCarriesTheLibraryTextAndStaysOpen) {
  qorlog::CSqliteDB db;
  db.OpenDatabase(File().c_str());
  const auto raised = RaisedBy([&] { db.ExecuteStatement("insert into missing values(1)"); });
  EXPECT_EQ(raised.code, 1);
  EXPECT_EQ(raised.message, "SQLITE_ERROR[1]: no such table: missing");
  EXPECT_EQ(db.ExecuteStatement("create table missing(x); insert into missing values(1)"), 1);
}

TEST_F(SqliteDbTest, UnpreparableTextRaisesTheCodeWithoutText) {
  qorlog::CSqliteDB db;
  db.OpenDatabase(File().c_str());
  db.ExecuteStatement("create table t(x)");
  // The first two texts fail to compile. The empty and comment-only ones hold no statement, which
  // SQLite's compiler does not treat as an error, yet RunQuery must still raise, with code 21.
  const struct {
    const char* sql;
    int code;
    const char* message;
  } cases[] = {
      {"selec 1", 1, "SQLITE_ERROR[1]: "},  {"select * from nowhere", 1, "SQLITE_ERROR[1]: "},
      {"", 21, "SQLITE_MISUSE[21]: "},      {"  -- nothing", 21, "SQLITE_MISUSE[21]: "},
      {nullptr, 21, "SQLITE_MISUSE[21]: "},
  };
  for (const auto& c : cases) {
    const auto raised = RaisedBy([&] { db.RunQuery(c.sql); });
    EXPECT_EQ(raised.code, c.code) << (c.sql ? c.sql : "null");
    EXPECT_EQ(raised.message, c.message) << (c.sql ? c.sql : "null");
  }
}

TEST_F(SqliteDbTest, RunQueryPreparesOnlyTheFirstStatement) {
  qorlog::CSqliteDB db;
  db.OpenDatabase(File().c_str());
  db.ExecuteStatement("create table t(x)");
  // The query object is dropped at once, but the first insert has already run; a count of 1 below
  // shows that the second did not.
  db.RunQuery("insert into t values(1); insert into t values(2)");
  qorlog::CSqliteQuery query = db.RunQuery("select count(*) as n from t");
  EXPECT_STREQ(query.ColumnText("n"), "1");
}

TEST_F(SqliteDbTest, FailedFirstStepRaisesTheFinalisationCodeAndLeavesNothing) {
  qorlog::CSqliteDB db;
  db.OpenDatabase(File().c_str());
  db.ExecuteStatement("create table t(x unique); insert into t values(1)");
  // This text compiles and fails only when stepped, so unlike an unpreparable one it carries the
  // library's message.
  const auto raised = RaisedBy([&] { db.RunQuery("insert into t values(1)"); });
  // The legacy step says only SQLITE_ERROR; the finalisation names the constraint.
  EXPECT_EQ(raised.code, 19);
  EXPECT_EQ(raised.message, "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.x");
  // No statement is left behind (one would keep sqlite3_close from freeing the connection, which
  // the leak checker of the sanitizer builds reports); the connection goes on working.
  EXPECT_EQ(db.ExecuteStatement("insert into t values(2)"), 1);
}

TEST_F(SqliteDbTest, ADeleteRunsAtTheFirstStep) {
  qorlog::CSqliteDB db;
  db.OpenDatabase(File().c_str());
  db.ExecuteStatement("create table t(x); insert into t values(1),(2),(1)");
  {
    // Two of the three rows match; with no result rows to return, the query is at its end straight
    // away. The block ends the statement before the count is taken.
    qorlog::CSqliteQuery query = db.RunQuery("delete from t where x = 1");
    EXPECT_TRUE(query.IsAtEnd());
  }
  qorlog::CSqliteQuery count = db.RunQuery("select count(*) as n from t");
  EXPECT_STREQ(count.ColumnText("n"), "1");
}

using testsupport::LockHolder;

TEST_F(SqliteDbTest, LockedDatabaseIsRetriedForTheWholeTimeThenBusy) {
  qorlog::CSqliteDB setup;
  setup.OpenDatabase(File().c_str());
  setup.ExecuteStatement("create table t(x)");
  setup.CloseDatabase();
  LockHolder holder(File());

  testsupport::FakeClock clock;
  // A clock on which each 5 ms step takes 250 ms: the wait counts what passed, so 240 tries of
  // the lock fill the 60 s (rather than 12000, which are slow where file locks are, under Wine).
  clock.stepTakesMs = 250;
  qorlog::SqliteBusyPolicy policy;
  clock.Drive(policy);
  qorlog::CSqliteDB db(policy);
  db.OpenDatabase(File().c_str());
  const auto raised = RaisedBy([&] { db.ExecuteStatement("insert into t values(1)"); });
  EXPECT_EQ(raised.message, "SQLITE_BUSY[5]: database is locked");
  // 240 steps of 250 ms make exactly 60000.
  EXPECT_EQ(clock.waitedMs, 60000);
  EXPECT_EQ(clock.stepCount, 240);
}

TEST_F(SqliteDbTest, ARequestedStopGivesUpAtOnce) {
  LockHolder holder(File());
  platform::StopToken stop;
  stop.RequestStop();
  testsupport::FakeClock clock;
  qorlog::SqliteBusyPolicy policy;
  clock.Drive(policy);
  qorlog::CSqliteDB db(policy, &stop);
  db.OpenDatabase(File().c_str());
  EXPECT_TRUE(db.StopRequested());
  EXPECT_EQ(RaisedBy([&] { db.RunQuery("select * from sqlite_master"); }).code, 5);
  EXPECT_EQ(clock.stepCount, 0);
}

TEST_F(SqliteDbTest, AStopFromAnotherThreadEndsAWait) {
  LockHolder holder(File());
  platform::StopToken stop;
  testsupport::FakeClock clock;
  clock.real = true;
  std::thread stopper([&] {
    clock.firstStep.Wait(platform::kInfinite);
    stop.RequestStop();
  });
  qorlog::SqliteBusyPolicy policy;
  clock.Drive(policy);
  qorlog::CSqliteDB db(policy, &stop);
  db.OpenDatabase(File().c_str());
  EXPECT_EQ(RaisedBy([&] { db.ExecuteStatement("create table t(x)"); }).code, 5);
  stopper.join();
  EXPECT_GE(clock.stepCount, 1);
  EXPECT_LT(clock.waitedMs, 60000);  // gave up before the wait time ran out
}

// A stop reaches a statement that is working, not waiting: a scan of a large table ends with
// SQLITE_INTERRUPT, and a deletion that is interrupted changes nothing.
TEST_F(SqliteDbTest, AStopInterruptsARunningStatement) {
  qorlog::CSqliteDB setup;
  setup.OpenDatabase(File().c_str());
  setup.ExecuteStatement(
      "create table t(x); with recursive n(i) as (select 1 union all select i + 1 from n "
      "where i < 20000) insert into t select i from n");
  setup.CloseDatabase();

  platform::StopToken stop;
  qorlog::CSqliteDB db(qorlog::SqliteBusyPolicy(), &stop);
  db.OpenDatabase(File().c_str());
  // Running: the whole table is scanned.
  EXPECT_EQ(db.ExecuteStatement("delete from t where x = -1"), 0);
  stop.RequestStop();
  EXPECT_EQ(RaisedBy([&] { db.RunQuery("select count(*) from t where x = -1"); }).code,
            SQLITE_INTERRUPT_CODE);
  EXPECT_EQ(RaisedBy([&] { db.ExecuteStatement("delete from t where x > 0"); }).code,
            SQLITE_INTERRUPT_CODE);
  stop.Reset();
  qorlog::CSqliteQuery left = db.RunQuery("select count(*) as n from t");
  EXPECT_STREQ(left.ColumnText("n"), "20000");
}

TEST_F(SqliteDbTest, ErrorTextNamesWhatAFailedQueryLacked) {
  qorlog::CSqliteDB db;
  // Before any open the text is an empty string, not null.
  EXPECT_STREQ(db.ErrorText(), "");
  db.OpenDatabase(File().c_str());
  const auto raised = RaisedBy([&] { db.RunQuery("select * from auditTranslate"); });
  EXPECT_EQ(raised.message, "SQLITE_ERROR[1]: ");
  // The exception for an unpreparable query ends after the code, so the missing table's name has
  // to be read from the connection.
  EXPECT_STREQ(db.ErrorText(), "no such table: auditTranslate");
}

}  // namespace
