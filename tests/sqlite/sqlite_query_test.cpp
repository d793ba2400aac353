/*
 * Runs the cursor that RunQuery returns against a real database file. The cursor already stands on
 * the first row, or at the end, when it is returned, so the tests check IsAtEnd, read columns by
 * name and then call Advance. An unknown column and a cursor without a statement are told apart by
 * their messages. Whether a statement still holds its read is judged from outside, by a second
 * connection that tries for an exclusive lock. Injected read and write faults cover the steps and
 * finalisations that fail.
 */
#include "sqlite/sqlite_query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "sqlite/sqlite_db.h"
#include "tests/sqlite/raised.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/temp_dir.h"

namespace {

using layertest::RaisedBy;
using testsupport::FaultVfs;

class SqliteQueryTest : public ::testing::Test {
 protected:
  // Row 1 has a null note, and the ids run from 1 to 3, so 99 can stand for a row that does not
  // exist.
  void SetUp() override {
    db.OpenDatabase(File().c_str());
    db.ExecuteStatement(
        "create table t(id integer, name text, note text);"
        "insert into t values(1, 'one', null), (2, 'two', 'b'), (3, 'three', 'c')");
  }
  void TearDown() override { db.CloseDatabase(); }

  std::string File() const { return dir.Path() + "/query.db"; }
  // True when another connection can take the write lock at once (no reader holds the file).
  bool FileIsFree() {
    qorlog::SqliteBusyPolicy noWait;
    // With no waiting time a held lock is reported at once instead of after a busy timeout.
    noWait.waitMs = 0;
    qorlog::CSqliteDB other(noWait);
    other.OpenDatabase(File().c_str());
    try {
      // An exclusive transaction is refused while another connection is reading, which a plain
      // begin would not notice. The rollback gives the lock back, so the probe leaves nothing
      // behind.
      other.ExecuteStatement("begin exclusive; rollback");
      return true;
    } catch (const qorlog::CSqliteException&) {
      return false;
    }
  }

  // Declared before db, so the directory is destroyed after the connection that has a file in it.
  testsupport::TempDir dir;
  qorlog::CSqliteDB db;
};

TEST_F(SqliteQueryTest, ReadsRowsInOrderUntilTheEnd) {
  qorlog::CSqliteQuery query = db.RunQuery("select id, name, note from t order by id");
  std::string seen;
  while (!query.IsAtEnd()) {
    // A null value comes back as a null pointer, which must not reach std::string; row 1 therefore
    // adds "one/NULL ".
    const char* note = query.ColumnText("note");
    seen += std::string(query.ColumnText("name")) + "/" + (note ? note : "NULL") + " ";
    query.Advance();
  }
  EXPECT_EQ(seen, "one/NULL two/b three/c ");
  EXPECT_TRUE(query.IsAtEnd());
}

// The sizes are those of the text form: 42 has 2 characters, and the smallest 64-bit integer has
// 19 digits and a sign, so 20. A text with a zero byte is not plain, because a reader of C strings
// would stop early: x'610062' has 3 bytes but would read as "a".
TEST_F(SqliteQueryTest, StorageOfAValueIsToldBeforeItIsRead) {
  const struct {
    const char* value;  // an SQL expression
    bool plain;         // a text without a zero byte
    bool integer;
    int bytes;  // as ColumnText would give it
  } cases[] = {
      {"'abc'", true, false, 3},
      {"''", true, false, 0},
      {"'\xe5\xae\xa1'", true, false, 3},
      {"cast(x'ff' as text)", true, false, 1},  // not UTF-8, but whole
      {"null", false, false, 0},
      {"x'616263'", false, false, 3},
      {"x''", false, false, 0},
      {"42", false, true, 2},
      {"-9223372036854775808", false, true, 20},
      {"1.5", false, false, 3},
      {"cast(x'610062' as text)", false, false, 3},
      {"cast(x'00' as text)", false, false, 1},
  };
  for (const auto& c : cases) {
    qorlog::CSqliteQuery query = db.RunQuery((std::string("select ") + c.value + " as v").c_str());
    ASSERT_FALSE(query.IsAtEnd()) << c.value;
    EXPECT_EQ(query.ColumnIsPlainText("v"), c.plain) << c.value;
    EXPECT_EQ(query.ColumnIsInteger("v"), c.integer) << c.value;
    EXPECT_EQ(query.ColumnBytes("v"), c.bytes) << c.value;
    // Asked again because ColumnBytes has run in between. SQLite may convert a number to text in
    // order to measure it, and the answers about the stored kind must not change with that.
    EXPECT_EQ(query.ColumnIsPlainText("v"), c.plain) << c.value << " asked again";
    EXPECT_EQ(query.ColumnIsInteger("v"), c.integer) << c.value << " asked again";
  }
  qorlog::CSqliteQuery query = db.RunQuery("select 'a' as v");
  EXPECT_EQ(RaisedBy([&] { query.ColumnIsPlainText("w"); }).message, layertest::kInvalidField);
  EXPECT_EQ(RaisedBy([&] { query.ColumnIsInteger("w"); }).message, layertest::kInvalidField);
  EXPECT_EQ(RaisedBy([&] { query.ColumnBytes("w"); }).message, layertest::kInvalidField);
}

TEST_F(SqliteQueryTest, NoMatchIsAtEndAndStillOwnsItsStatement) {
  {
    qorlog::CSqliteQuery query = db.RunQuery("select * from t where id = 99");
    EXPECT_TRUE(query.IsAtEnd());
    // At the end the column names can still be looked up, which shows that the statement has not
    // been finalised yet.
    EXPECT_EQ(RaisedBy([&] { query.ColumnIndex("id"); }).raised, false);
  }
  qorlog::CSqliteQuery held = db.RunQuery("select * from t where id = 1");
  EXPECT_FALSE(FileIsFree());  // a cursor on a row keeps its read open
  held.ReleaseStatement();
  EXPECT_TRUE(FileIsFree());
}

TEST_F(SqliteQueryTest, ColumnIndexMatchesNamesExactly) {
  qorlog::CSqliteQuery query =
      db.RunQuery("select id, name, id as dup, name as Name2, id as name from t");
  EXPECT_EQ(query.ColumnIndex("id"), 0);
  EXPECT_EQ(query.ColumnIndex("name"), 1);  // the first of two columns named so
  EXPECT_EQ(query.ColumnIndex("Name2"), 3);
  // Each of these differs from a real column in case, is empty or is unknown. SQL itself would
  // accept "ID" for id; this lookup does not.
  for (const char* wrong : {"ID", "Name", "name2", "", "nosuch"}) {
    EXPECT_EQ(RaisedBy([&] { query.ColumnIndex(wrong); }).message, layertest::kInvalidField)
        << wrong;
  }
  EXPECT_EQ(RaisedBy([&] { query.ColumnText(nullptr); }).message, layertest::kInvalidField);
}

TEST_F(SqliteQueryTest, StatementWithoutColumnsHasNoField) {
  // A delete has run completely by the time RunQuery returns. The cursor still has its statement,
  // so the error below is about the field and not about a missing statement.
  qorlog::CSqliteQuery query = db.RunQuery("delete from t where id = 2");
  EXPECT_TRUE(query.IsAtEnd());
  EXPECT_EQ(RaisedBy([&] { query.ColumnText("id"); }).message, layertest::kInvalidField);
}

// Each way a cursor ends up without a statement.
struct EmptyCursorCase {
  const char* name;
  // Gets the open database and a default-constructed cursor, and must leave that cursor without a
  // statement.
  std::function<void(qorlog::CSqliteDB&, qorlog::CSqliteQuery&)> make;
};

TEST_F(SqliteQueryTest, EmptyCursorRaisesNullVirtualMachine) {
  const EmptyCursorCase cases[] = {
      {"default", [](qorlog::CSqliteDB&, qorlog::CSqliteQuery&) {}},
      {"released",
       [](qorlog::CSqliteDB& db, qorlog::CSqliteQuery& q) {
         q = db.RunQuery("select * from t");
         q.ReleaseStatement();
       }},
      {"transfer source",
       [](qorlog::CSqliteDB& db, qorlog::CSqliteQuery& q) {
         q = db.RunQuery("select * from t");
         // The taker receives the statement on its first row and finalises it when the lambda
         // ends; q is left empty.
         qorlog::CSqliteQuery taker;
         taker = std::move(q);
         EXPECT_FALSE(taker.IsAtEnd());
       }},
      {"failed advance",
       [](qorlog::CSqliteDB& db, qorlog::CSqliteQuery& q) {
         // The smallest integer has no positive counterpart, so abs() overflows on it. The row
         // comes after the three from SetUp: RunQuery and two calls of Advance succeed, and the
         // third call raises, which also ends the loop.
         db.ExecuteStatement("insert into t values(-9223372036854775808, 'min', 'x')");
         q = db.RunQuery("select abs(id) as a from t");
         const auto raised = RaisedBy([&] {
           while (!q.IsAtEnd()) q.Advance();
         });
         EXPECT_EQ(raised.message, "SQLITE_ERROR[1]: integer overflow");
       }},
  };
  for (const auto& c : cases) {
    qorlog::CSqliteQuery query;
    c.make(db, query);
    EXPECT_EQ(RaisedBy([&] { query.IsAtEnd(); }).message, layertest::kNoStatement) << c.name;
    EXPECT_EQ(RaisedBy([&] { query.Advance(); }).message, layertest::kNoStatement) << c.name;
    EXPECT_EQ(RaisedBy([&] { query.ColumnIndex("id"); }).message, layertest::kNoStatement)
        << c.name;
    EXPECT_EQ(RaisedBy([&] { query.ColumnText("id"); }).message, layertest::kNoStatement) << c.name;
    // Releasing is the one call here that accepts an empty cursor, so it can be repeated without
    // harm.
    EXPECT_FALSE(RaisedBy([&] { query.ReleaseStatement(); }).raised) << c.name;
  }
}

TEST_F(SqliteQueryTest, TransferFinalisesTheDestinationsStatementFirst) {
  qorlog::CSqliteQuery query = db.RunQuery("select * from t");
  EXPECT_FALSE(FileIsFree());
  // The new statement is created before the assignment, so the file becomes free only if the
  // assignment finalises the old one, which stood on a row.
  query = db.RunQuery("select * from t where id = 99");  // at end: holds no read
  EXPECT_TRUE(FileIsFree());
  EXPECT_TRUE(query.IsAtEnd());
  qorlog::CSqliteQuery& same = query;
  // If the move released its own statement first, the check below would raise the
  // missing-statement error instead of giving true.
  query = std::move(same);  // onto itself: nothing changes
  EXPECT_TRUE(query.IsAtEnd());
}

// A statement with RETURNING has changed its rows at the first step; finalising it on a row
// commits them, and a write fault at that moment makes the finalisation fail.
class FailingFinalisation : public SqliteQueryTest {
 protected:
  // Leaves the cursor on the row with id 7 while the one with id 8 is still to be returned, so the
  // statement is unfinished and its changes are not yet committed.
  qorlog::CSqliteQuery InsertReturning() {
    return db.RunQuery("insert into t values(7, 'seven', ''), (8, 'eight', '') returning id");
  }
  // Call this after InsertReturning, so that the failing write belongs to the finalisation and not
  // to the insert.
  void ArmWriteFault() { faults.Arm(FaultVfs::Operation::Write, SQLITE_IOERR_WRITE, 0, "", -1); }

  // As a member it is constructed before SetUp runs, so it already exists when db opens its file.
  FaultVfs faults;
};

TEST_F(FailingFinalisation, ReleaseRaisesAndStillDropsTheStatement) {
  qorlog::CSqliteQuery query = InsertReturning();
  ArmWriteFault();
  const auto raised = RaisedBy([&] { query.ReleaseStatement(); });
  // Disarmed before the checks, so that later work on the file, such as closing it in TearDown,
  // does not meet the fault.
  faults.Disarm();
  EXPECT_EQ(raised.code, SQLITE_IOERR);
  EXPECT_GT(faults.Failed(), 0);
  EXPECT_EQ(RaisedBy([&] { query.IsAtEnd(); }).message, layertest::kNoStatement);
}

// A destructor that throws ends the program, so the failure has to be swallowed there, and the
// assignment swallows it too. The count of failed operations is what proves that the fault was
// really met.
TEST_F(FailingFinalisation, DestructorAndTransferDropTheFailure) {
  {
    qorlog::CSqliteQuery query = InsertReturning();
    ArmWriteFault();
  }
  EXPECT_GT(faults.Failed(), 0);
  faults.Disarm();

  qorlog::CSqliteQuery query = InsertReturning();
  ArmWriteFault();
  // Assigning an empty cursor finalises the old statement under the fault; the cursor must end up
  // empty even so.
  query = qorlog::CSqliteQuery();
  EXPECT_GT(faults.Failed(), 0);
  faults.Disarm();
  EXPECT_EQ(RaisedBy([&] { query.IsAtEnd(); }).message, layertest::kNoStatement);
}

TEST_F(SqliteQueryTest, FailedStepReportsTheFinalisationsCode) {
  // 40 blobs of 3000 bytes make 120000 bytes, more than one database page can hold, so the scan
  // has to go back to the file after its first row.
  db.ExecuteStatement(
      "create table big(v); with recursive n(i) as (select 1 union all "
      "select i + 1 from n where i < 40) insert into big select zeroblob(3000) "
      "from n");
  // Closing discards the cached pages, and reopening after FaultVfs exists lets the reads pass
  // through it.
  db.CloseDatabase();
  FaultVfs faults;
  db.OpenDatabase(File().c_str());
  qorlog::CSqliteQuery query = db.RunQuery("select length(v) as n from big");
  // Armed once the cursor stands on its first row, so the fault strikes inside Advance and not
  // inside RunQuery.
  faults.Arm(FaultVfs::Operation::Read, SQLITE_IOERR_READ, 0, "query.db");
  const auto raised = RaisedBy([&] {
    while (!query.IsAtEnd()) query.Advance();
  });
  EXPECT_EQ(faults.Failed(), 1);
  EXPECT_EQ(raised.code, SQLITE_IOERR);  // the step itself gave SQLITE_ERROR
  EXPECT_EQ(raised.message, "SQLITE_IOERR[10]: disk I/O error");
  EXPECT_EQ(RaisedBy([&] { query.Advance(); }).message, layertest::kNoStatement);
}

}  // namespace
