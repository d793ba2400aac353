// Prepared statements with bound parameters, value copies bound back, the change count and a
// value's size through incremental blob I/O.
#include "sqlite/sqlite_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_value_size.h"
#include "tests/sqlite/raised.h"
#include "tests/support/temp_dir.h"

namespace {

using layertest::RaisedBy;

// Each test gets a new file with an empty table t, so the row numbers in it start at 1.
class SqliteStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.OpenDatabase((dir.Path() + "/statement.db").c_str());
    // Column v has no declared type, so SQLite stores each value as it was given. With a type such
    // as text, the integer 7 and the text '7' would become the same value.
    db.ExecuteStatement("create table t(v, tag text)");
  }
  // The condition is pasted into the SQL, so pass fixed text only; "1" counts every row. count(*)
  // gives one row even when nothing matches, so Step has to return true.
  int Count(const char* where) {
    qorlog::CSqliteStatement count(db,
                                   (std::string("select count(*) from t where ") + where).c_str());
    EXPECT_TRUE(count.Step());
    return static_cast<int>(count.ColumnInt64(0));
  }

  testsupport::TempDir dir;
  qorlog::CSqliteDB db;
};

TEST_F(SqliteStatementTest, BoundTextKeepsQuotesAndZeroBytes) {
  // The length is explicit because a string built from the pointer alone would end after "it's".
  // 27 takes in the 26 characters of the literal and its closing zero, so there is a zero byte
  // inside the text and another at its end.
  const std::string text("it's\0 '); drop table t; --", 27);
  qorlog::CSqliteStatement insert(db, "insert into t values(?1, 'x')");
  insert.BindText(1, text);
  // False means that no row came back, not that the insert failed; a failure would raise.
  EXPECT_FALSE(insert.Step());
  EXPECT_EQ(db.Changes(), 1);
  qorlog::CSqliteStatement select(db, "select v, length(cast(v as blob)) from t where v = ?1");
  select.BindText(1, text);
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnType(0), SQLITE_TEXT);
  // All 27 bytes must return, including those behind the first zero byte.
  EXPECT_EQ(select.ColumnBytes(0), 27);
  EXPECT_FALSE(select.Step());
}

// A copy of each kind of value, bound back, matches its own row with `is` and no other.
TEST_F(SqliteStatementTest, ACopiedValueBoundBackMatchesExactlyItsRow) {
  db.ExecuteStatement(
      "insert into t values(null, 'null'), (7, 'integer'), (0.1, 'real'), ('7', 'text'), "
      "(x'00ff', 'blob'), (cast(x'610062' as text), 'zero byte'), ('', 'empty')");
  const int rows = Count("1");
  qorlog::CSqliteStatement all(db, "select v, tag from t");
  // The comparison uses `is` because `=` never matches null. Integer 7 and text '7' must each find
  // their own row, and so must the empty text and the null.
  while (all.Step()) {
    const std::string tag = all.ColumnText(1);
    const qorlog::CSqliteValue value = all.ColumnValue(0);
    qorlog::CSqliteStatement match(db, "select tag from t where v is ?1");
    match.BindValue(1, value);
    ASSERT_TRUE(match.Step()) << tag;
    EXPECT_EQ(std::string(match.ColumnText(0)), tag);
    EXPECT_FALSE(match.Step()) << tag << " matched another row too";
  }
  EXPECT_EQ(rows, 7);
}

TEST_F(SqliteStatementTest, FailuresRaiseTheirCodeAndText) {
  // A bad table name is found while the statement is prepared, so the constructor itself raises.
  const auto prepared =
      RaisedBy([&] { qorlog::CSqliteStatement bad(db, "select x from nowhere"); });
  EXPECT_TRUE(prepared.raised);
  EXPECT_EQ(prepared.code, SQLITE_ERROR);
  EXPECT_NE(prepared.message.find("no such table: nowhere"), std::string::npos);
  db.ExecuteStatement("create table u(k unique)");
  db.ExecuteStatement("insert into u values(1)");
  qorlog::CSqliteStatement again(db, "insert into u values(1)");
  // The duplicate key is legal SQL, so preparing succeeds and the conflict appears only when the
  // statement runs.
  const auto stepped = RaisedBy([&] { again.Step(); });
  EXPECT_EQ(stepped.code, SQLITE_CONSTRAINT);
  EXPECT_NE(stepped.message.find("UNIQUE"), std::string::npos);
  qorlog::CSqliteDB closed;
  EXPECT_EQ(RaisedBy([&] { qorlog::CSqliteStatement none(closed, "select 1"); }).message,
            layertest::kNotOpen);
}

// The size of a text or BLOB from the row's header; a value of another kind has none to give,
// and the next row is measured afresh.
TEST_F(SqliteStatementTest, ValueSizeGivesTheSizeOfTextsAndBlobs) {
  db.ExecuteStatement(
      "insert into t values(zeroblob(5000000), 'big'), ('abc', 'text'), (null, 'null'), (1, 'n')");
  qorlog::CSqliteValueSize size(db, "t", "v");
  EXPECT_EQ(size.Bytes(1), 5000000);
  EXPECT_EQ(size.Bytes(2), 3);
  EXPECT_EQ(RaisedBy([&] { size.Bytes(3); }).code, SQLITE_ERROR);
  EXPECT_EQ(RaisedBy([&] { size.Bytes(4); }).code, SQLITE_ERROR);
  EXPECT_EQ(RaisedBy([&] { size.Bytes(99); }).code, SQLITE_ERROR);
  EXPECT_EQ(size.Bytes(2), 3);
  EXPECT_EQ(size.Bytes(1), 5000000);
}

}  // namespace
