// The store when memory runs out, when many rows are passed over at once, and when values are not
// the texts a record is: nothing lost, nothing read past its bound, no exception out.
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "contract/names.h"
#include "tests/store/store_fixture.h"
#include "tests/support/failing_new.h"
#include "tests/support/fault_vfs.h"

namespace storetest {
namespace {

using Strings = std::vector<std::string>;
constexpr int kRows = 5;

// Marks which of the rows "row <i> ..." arrived, without allocating.
struct MarkingSink final : qorlog::CAuditRecordSink {
  void Deliver(const WCHAR* content) override {
    // "row <digit>", one unit each
    ++arrived[content[4] - '0'];
  }
  int arrived[kRows] = {};
};

std::vector<Row> NumberedRows() {
  std::vector<Row> rows;
  for (int i = 0; i < kRows; ++i) {
    rows.push_back({"guid-" + std::to_string(i), "login",
                    "row " + std::to_string(i) + " of a record longer than a short string"});
  }
  return rows;
}

// Every allocation of a fetch fails in turn: each row is delivered once or still queued, a
// failure met while one row is taken passes that row over (the rows after it are taken), and the
// next fetch delivers what was left.
TEST_F(StoreTest, EveryAllocationOfAFetchFailingInTurnLosesNoRow) {
  queue.CreateTable();
  queue.Close();
  ASSERT_EQ(store.EnsureReady(), 1);
  const platform::WideString type = testsupport::W("login");
  for (size_t nth = 1;; ++nth) {
    queue.Exec("delete from auditTranslate");
    InsertAll(NumberedRows());
    queue.Close();
    store = qorlog::CAuditTranslateDb{};
    MarkingSink sink;
    bool failed = false;
    {
      testsupport::FailAllocations fail(nth);
      store.FetchByType(type.c_str(), sink);
      failed = fail.Failed();
    }
    const int left = queue.Count();
    int arrived = 0;
    for (int i = 0; i < kRows; ++i) arrived += sink.arrived[i];
    EXPECT_EQ(arrived + left, kRows) << "allocation " << nth;
    EXPECT_TRUE(left == kRows || left <= 1) << "allocation " << nth << ": " << left << " left";
    store.FetchByType(type.c_str(), sink);
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(sink.arrived[i], 1) << "allocation " << nth;
    if (!failed) break;
  }
}

// The first fetch forms the path: wanting memory there, or anywhere in that first fetch, lets
// no exception out, and a later fetch finds the file.
TEST_F(StoreTest, TheFirstFetchLetsNoExceptionOutWhenMemoryRunsOut) {
  const platform::WideString type = testsupport::W("login");
  MarkingSink sink;
  for (size_t nth = 1;; ++nth) {
    store = qorlog::CAuditTranslateDb{};
    bool failed = false;
    {
      testsupport::FailAllocations fail(nth);
      EXPECT_NO_THROW(store.FetchByType(type.c_str(), sink)) << "allocation " << nth;
      failed = fail.Failed();
    }
    EXPECT_TRUE(store.FetchByType(type.c_str(), sink)) << "allocation " << nth;
    EXPECT_STREQ(store.databasePath, dir.DatabasePath().c_str()) << "allocation " << nth;
    if (!failed) break;
  }
}

// More rows passed over in one fetch than the store remembers: each is said once in that fetch,
// the memory wraps around, and the row behind them is delivered.
TEST_F(StoreTest, MoreRowsPassedOverThanTheMemoryHoldsAreEachSaidOnce) {
  queue.CreateTable();
  const size_t many = qorlog::CAuditTranslateDb::kReportedRows + 44;
  std::vector<Row> rows;
  for (size_t i = 0; i < many; ++i) rows.push_back({"g" + std::to_string(i), "login", "too large"});
  rows.push_back({"s", "login", "x"});
  InsertAll(rows);
  queue.Close();
  store.fetchByteBound = 4;
  EXPECT_EQ(Fetch("login"), Strings{"x"});
  EXPECT_EQ(Lines().size(), many);
  EXPECT_EQ(queue.Count(), static_cast<int>(many));
}

// Values are measured as stored, whatever their kind: a BLOB Content by its bytes (never loaded
// when over the bound), a number as 8 bytes.
TEST_F(StoreTest, ContentsOfEveryKindAreMeasuredAsStored) {
  queue.CreateTable();
  queue.Exec(
      "insert into auditTranslate values('g1', 'login', zeroblob(200)), "
      "('g2', 'login', cast(hex(zeroblob(49)) as blob)), ('g3', 'login', 12345), "
      "('g4', 'login', 1.5)");
  queue.Close();
  store.fetchByteBound = 120;  // 100 + 10 + 10 bytes
  EXPECT_EQ(Fetch("login"), (Strings{std::string(98, '0'), "12345", "1.5"}));
  EXPECT_EQ(Lines(), Strings{"auditTranslate: a row of type 'login' passed over, its Guid and "
                             "Content of 202 bytes exceed the 120 bytes one fetch may hold"});
  ASSERT_EQ(queue.Rows().size(), 1u);
  EXPECT_EQ(queue.Rows()[0].guid, "g1");
}

// A stop asked before a fetch or a search of the queued types: the file is not even opened.
TEST_F(StoreTest, AStopAskedBeforeAnOperationOpensNothing) {
  queue.CreateTable();
  InsertAll(NumberedRows());
  queue.Close();
  ASSERT_EQ(store.EnsureReady(), 1);
  platform::StopToken asked;
  asked.RequestStop();
  testsupport::FaultVfs files;
  files.ResetCounts(contract::kQueueFileName);
  MarkingSink sink;
  EXPECT_TRUE(store.FetchByType(testsupport::W("login").c_str(), sink, &asked));
  std::vector<size_t> queued;
  EXPECT_TRUE(store.FindQueuedTypes({testsupport::W("login")}, queued, &asked));
  EXPECT_EQ(files.Seen(testsupport::FaultVfs::Operation::Open), 0);
  EXPECT_TRUE(queued.empty());
  EXPECT_EQ(queue.Count(), kRows);
}

}  // namespace
}  // namespace storetest
