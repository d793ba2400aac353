// Which watched types have rows queued: one connection and one query a pass, whatever the number
// of watched types.
#include <sqlite3.h>

#include <string>

#include "contract/names.h"
#include "tests/store/store_fixture.h"
#include "tests/support/fault_vfs.h"

namespace storetest {
namespace {

using testsupport::FaultVfs;
using Indexes = std::vector<size_t>;

const std::string kNoIndexLine =
    "auditTranslate: the table has no index on Type in binary collation (an index in another "
    "collation, such as NOCASE, does not serve the exact compare of types): each pass scans the "
    "whole table once to learn which watched types have rows, and each fetch of such a type "
    "scans it again";

class QueuedTest : public StoreTest {
 protected:
  Indexes Find(const std::vector<std::string>& watched, bool expected = true) {
    std::vector<platform::WideString> wide;
    for (const auto& type : watched) wide.push_back(testsupport::W(type));
    Indexes queued{99};
    EXPECT_EQ(store.FindQueuedTypes(wide, queued, stop), expected);
    return queued;
  }
};

// Each row: the table as made, the rows' types, the watched types -> the indexes found, the lines.
TEST_F(QueuedTest, FindsExactlyTheWatchedTypesWithRowsInWatchedOrder) {
  const struct {
    const char* name;
    const char* table;  // null: the module's own (with its index)
    std::vector<std::string> rowTypes;
    std::vector<std::string> watched;
    Indexes queued;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty queue", nullptr, {}, {"A", "B"}, {}, {}},
      {"the module's table", nullptr, {"C", "A", "A", "x"}, {"A", "B", "C"}, {0, 2}, {}},
      {"letter case counts", nullptr, {"a", "B"}, {"A", "b", "B"}, {2}, {}},
      {"a writer's table without an index",
       "create table auditTranslate(Guid, Type, Content)",
       {"C", "A"},
       {"A", "B", "C"},
       {0, 2},
       {kNoIndexLine}},
      {"a NOCASE index does not serve",
       "create table auditTranslate(Guid, Type collate nocase, Content);"
       "create index t on auditTranslate(Type)",
       {"a", "B"},
       {"A", "a", "b"},
       {1},
       {kNoIndexLine}},
      {"a binary index on a NOCASE column serves",
       "create table auditTranslate(Guid, Type collate nocase, Content);"
       "create index t on auditTranslate(Type collate binary)",
       {"a", "B"},
       {"A", "a", "B"},
       {1, 2},
       {}},
      {"many types queued",
       nullptr,
       {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11"},
       {"t11", "none", "t1", "t5", "t10", "t9"},
       {0, 2, 3, 4, 5},
       {}},
  };
  for (const auto& c : cases) {
    queue.Close();
    std::remove(dir.DatabasePath().c_str());
    store = qorlog::CAuditTranslateDb{};
    if (c.table != nullptr) {
      queue.Exec(c.table);
    } else {
      ASSERT_EQ(store.EnsureReady(), 1) << c.name;  // the table and its index
    }
    for (size_t i = 0; i < c.rowTypes.size(); ++i) {
      queue.Insert({"g" + std::to_string(i), c.rowTypes[i], "c"});
    }
    queue.Close();
    testsupport::ClearDebugLines();
    EXPECT_EQ(Find(c.watched), c.queued) << c.name;
    EXPECT_EQ(Find(c.watched), c.queued) << c.name;
    EXPECT_EQ(Lines(), c.lines) << c.name << ": the line once";
    EXPECT_EQ(queue.Count(), static_cast<int>(c.rowTypes.size())) << c.name << ": nothing taken";
  }
}

// A Type that holds a watched type's bytes as a BLOB is never taken: said once, not counted.
TEST_F(QueuedTest, ABlobTypeIsSaidOnceAndNotCounted) {
  ASSERT_EQ(store.EnsureReady(), 1);
  queue.Exec("insert into auditTranslate values('g1', cast('A' as blob), 'c'), ('g2', x'ff', 'c')");
  queue.Close();
  EXPECT_EQ(Find({"A"}), Indexes{});
  EXPECT_EQ(Find({"A"}), Indexes{});
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         "auditTranslate: a row left in the table, its Type 'A' is stored as a "
                         "BLOB, not as text, and types compare as texts"});
}

// Without an index the pass reads the table once, however many types are watched.
TEST_F(QueuedTest, APassReadsTheTableOnceWhateverTheWatchedTypes) {
  queue.Exec("create table auditTranslate(Guid, Type, Content)");
  for (int i = 0; i < 40; ++i)
    queue.Insert({"g" + std::to_string(i), "other", std::string(3000, 'x')});
  queue.Insert({"w", "t7", "c"});
  queue.Close();
  ASSERT_EQ(store.EnsureReady(), 1);
  FaultVfs faults;
  auto readsFor = [&](int types) {
    std::vector<std::string> watched;
    for (int i = 0; i < types; ++i) watched.push_back("t" + std::to_string(i));
    faults.ResetCounts(contract::kQueueFileName);
    EXPECT_EQ(Find(watched), Indexes{7});
    return faults.Seen(FaultVfs::Operation::Read);
  };
  readsFor(8);  // the table's shape learnt
  const int one = readsFor(8);
  EXPECT_GT(one, 40);
  EXPECT_EQ(readsFor(1000), one);
}

TEST_F(QueuedTest, AFileThatRefusesWorkGivesFalse) {
  queue.CreateTable();
  queue.Insert({"g", "A", "c"});
  queue.Close();
  ASSERT_EQ(store.EnsureReady(), 1);
  {
    FaultVfs faults;
    faults.Arm(FaultVfs::Operation::Open, SQLITE_READONLY, 0, contract::kQueueFileName, -1);
    EXPECT_EQ(Find({"A"}, false), Indexes{});
    EXPECT_TRUE(store.fetchFailed);
  }
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Find({"A"}), Indexes{0});
  platform::StopToken asked;
  asked.RequestStop();
  stop = &asked;
  EXPECT_EQ(Find({"A"}), Indexes{}) << "a stop asked: nothing opened, nothing found";
}

TEST_F(QueuedTest, AMissingTableIsMadeByTheNextFetch) {
  queue.CreateTable();
  queue.Close();
  ASSERT_EQ(store.EnsureReady(), 1);
  queue.Exec("drop table auditTranslate");
  queue.Close();
  EXPECT_EQ(Find({"A"}), Indexes{});
  EXPECT_TRUE(store.tableCheckDue);
  EXPECT_TRUE(Fetch("A").empty());
  EXPECT_TRUE(queue.SchemaOf("auditTranslate").has_value());
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace storetest
