// The hosts' one queue writer: rows as given (NULLs, BLOBs, zero bytes), a batch all or none, the
// caller's open transaction joined, the module's table and index made once (a writer's own table
// left as it is), a locked file waited for up to the time-out with the wait reported.
#include "hostkit/queue_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"

namespace {

using hostkit::QueueRow;
using hostkit::QueueWriter;

// Each test gets a temporary directory of its own, so rowids start from 1 and no table is left
// over from another test. `problem` is shared by the calls of one test, so an expected message is
// compared right after the call that failed.
class QueueWriterTest : public testing::Test {
 protected:
  // A file of its own, not the module's shared database.
  std::string Path() const { return dir.Path() + "/queue.db"; }

  testsupport::TempDir dir;
  std::string problem;
};

TEST_F(QueueWriterTest, WritesEachRowAsGivenAndGivesTheirRowids) {
  QueueWriter writer(Path());
  ASSERT_TRUE(writer.CreateTableIfMissing(&problem)) << problem;
  // The length 3 is given because a plain literal would end at the zero byte and leave just "g".
  // The three flags mark Guid, Type and Content in that order: here the first and last are stored
  // as BLOBs, the type as text.
  QueueRow blob{
      std::string("g\0b", 3), std::string("login"), std::string("x'y"), true, false, true};
  const std::vector<QueueRow> rows = {{"g1", "login", "c1"}, {std::nullopt, "login", ""}, blob};
  // The 99 already in the vector shows that Insert appends its rowids and keeps what the caller
  // had there.
  std::vector<int64_t> ids{99};
  ASSERT_TRUE(writer.Insert(rows, &ids, &problem)) << problem;
  EXPECT_EQ(ids, (std::vector<int64_t>{99, 1, 2, 3}));

  testsupport::QueueFile file(Path());
  const std::vector<testsupport::Row> read = file.Rows();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_FALSE(read[1].guid.has_value());
  EXPECT_EQ(read[1].content, std::string());
  EXPECT_EQ(read[2].guid, std::string("g\0b", 3));
  EXPECT_TRUE(read[2].blobGuid);
  EXPECT_FALSE(read[2].blobType);
  EXPECT_TRUE(read[2].blobContent);
  EXPECT_EQ(read[2].content, std::string("x'y"));
}

TEST_F(QueueWriterTest, ABatchIsAllOrNoneAndJoinsTheCallersTransaction) {
  QueueWriter writer(Path());
  ASSERT_TRUE(writer.CreateTableIfMissing(&problem)) << problem;
  // In SQLite raise(abort) undoes only the statement that failed, so g1, inserted before 'bad',
  // goes away only if the writer rolls back the batch itself.
  ASSERT_TRUE(
      writer.Exec("create trigger refuse before insert on auditTranslate "
                  "when new.Guid = 'bad' begin select raise(abort, 'refused'); end",
                  &problem));
  EXPECT_FALSE(writer.Insert({{"g1", "t", "c"}, {"bad", "t", "c"}}, nullptr, &problem));
  EXPECT_EQ(problem, Path() + ": cannot queue the records: refused");

  // SQLite refuses a begin inside a transaction, so this also shows that the failed batch left
  // none open. Had Insert committed on its own, g2 would survive the rollback and the count below
  // would be 1.
  ASSERT_TRUE(writer.Exec("begin", &problem));
  ASSERT_TRUE(writer.Insert({{"g2", "t", "c"}}, nullptr, &problem)) << problem;
  ASSERT_TRUE(writer.Exec("rollback", &problem));
  testsupport::QueueFile file(Path());
  EXPECT_EQ(file.Count(), 0);
}

TEST_F(QueueWriterTest, MakesTheModulesTableOnceAndKeepsAWritersOwn) {
  {
    QueueWriter writer(Path());
    ASSERT_TRUE(writer.CreateTableIfMissing(&problem)) << problem;
    ASSERT_TRUE(writer.CreateTableIfMissing(&problem)) << problem;
  }
  testsupport::QueueFile file(Path());
  EXPECT_EQ(file.SchemaOf("auditTranslate"),
            "CREATE TABLE auditTranslate(Guid varchar(128), Type varchar(60), Content "
            "varchar(2048))");
  EXPECT_EQ(file.SchemaOf("auditTranslateType"),
            "CREATE INDEX auditTranslateType on auditTranslate(Type)");

  const std::string other = dir.Path() + "/other.db";
  testsupport::QueueFile own(other);
  own.Exec("create table auditTranslate(Content, Type, Guid, Extra)");
  own.Close();
  QueueWriter writer(other);
  ASSERT_TRUE(writer.CreateTableIfMissing(&problem)) << problem;
  ASSERT_TRUE(writer.Insert({{"g1", "t", "c"}}, nullptr, &problem)) << problem;
  EXPECT_EQ(own.SchemaOf("auditTranslate"),
            "CREATE TABLE auditTranslate(Content, Type, Guid, Extra)");
  EXPECT_EQ(own.Count("Guid = 'g1' and Content = 'c'"), 1);
  EXPECT_FALSE(own.SchemaOf("auditTranslateType").has_value());
}

struct Waits {
  int calls = 0;
  int64_t lastWaitedMs = -1;
  int64_t limitMs = 0;
  static void Hook(void* context, int64_t waitedMs, int64_t limitMs) {
    auto* waits = static_cast<Waits*>(context);
    ++waits->calls;
    waits->lastWaitedMs = waitedMs;
    waits->limitMs = limitMs;
  }
};

TEST_F(QueueWriterTest, ALockedFileIsWaitedForUpToTheTimeOutWithTheWaitReported) {
  testsupport::QueueFile holder(Path());
  holder.CreateTable();
  // The lock is held by this same thread, so it cannot be released while Insert waits, and the
  // time-out of 40 ms must run out.
  holder.Exec("begin exclusive");
  QueueWriter writer(Path(), 40);
  Waits waits;
  writer.SetBusyHook(Waits::Hook, &waits);
  EXPECT_FALSE(writer.Insert({{"g1", "t", "c"}}, nullptr, &problem));
  EXPECT_EQ(problem, Path() + ": database is locked");
  // At least two calls also prove that `lastWaitedMs` was reported, since its initial -1 would
  // pass the check below 40.
  EXPECT_GE(waits.calls, 2);
  EXPECT_EQ(waits.limitMs, 40);
  EXPECT_LT(waits.lastWaitedMs, 40);
  holder.Exec("rollback");
  EXPECT_TRUE(writer.Insert({{"g1", "t", "c"}}, nullptr, &problem)) << problem;
}

}  // namespace
