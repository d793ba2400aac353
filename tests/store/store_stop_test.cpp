// A fetch that is told to stop: it deletes no further row, and has delivered exactly the rows it
// has deleted, so that each row is either delivered or still queued. The stop comes from a commit
// hook that every connection of this process gets (an automatic extension), after a chosen
// number of deletions have committed.
#include <sqlite3.h>

#include <atomic>

#include "platform/stop_token.h"
#include "sqlite/sqlite_busy_wait.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using Strings = std::vector<std::string>;

// The stop of the fetch under test, and after how many commits to request it (-1: never).
platform::StopToken g_stop;
std::atomic<int> g_stopAfterCommits{-1};

int OnCommit(void*) {
  if (g_stopAfterCommits.load() > 0 && g_stopAfterCommits.fetch_sub(1) == 1) {
    g_stop.RequestStop();
  }
  return 0;  // the commit goes ahead
}

int HookEveryConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_commit_hook(db, &OnCommit, nullptr);
  return SQLITE_OK;
}

class StopTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    queue.CreateTable();
    queue.Close();
    g_stop.Reset();
    g_stopAfterCommits.store(-1);
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&HookEveryConnection));
    stop = &g_stop;
  }
  void TearDown() override {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(&HookEveryConnection));
  }
  // Inserts without a commit of the fetch's counting (the hook counts from the fetch on).
  void Queue(const std::vector<Row>& rows) {
    InsertAll(rows);
    queue.Close();
  }
};

TEST_F(StopTest, StopBeforeTheFetchTouchesNothing) {
  Queue(RowsOf("login", "r", 5));
  g_stop.RequestStop();
  EXPECT_EQ(Fetch("login"), Strings{});
  EXPECT_EQ(queue.Count(), 5);
}

TEST_F(StopTest, StopDuringTheDeletionsReturnsExactlyTheRowsDeleted) {
  for (int deleted : {1, 7, 49}) {
    queue.Exec("delete from auditTranslate");
    Queue(RowsOf("login", "r", 50));
    g_stop.Reset();
    g_stopAfterCommits.store(deleted);
    const auto fetched = Fetch("login");
    ASSERT_EQ(fetched.size(), static_cast<size_t>(deleted));
    EXPECT_EQ(fetched.back(), "r#" + std::to_string(deleted - 1));
    // Every row is returned or still queued, never both.
    EXPECT_EQ(queue.Count(), 50 - deleted);
    EXPECT_EQ(queue.Count("Guid = 'r" + std::to_string(deleted - 1) + "'"), 0);
    EXPECT_EQ(queue.Count("Guid = 'r" + std::to_string(deleted) + "'"), 1);
  }
}

// The store's busy policy carries no stop: a stop reaches the fetch only as its token, before it
// and during the deletions; a fetch given none runs to its end.
TEST_F(StopTest, OnlyTheFetchsTokenStopsIt) {
  qorlog::SqliteBusyPolicy policy;
  store.busyPolicy = &policy;
  for (int deleted : {0, 7}) {
    queue.Exec("delete from auditTranslate");
    Queue(RowsOf("login", "r", 50));
    g_stop.Reset();
    if (deleted == 0) g_stop.RequestStop();
    g_stopAfterCommits.store(deleted == 0 ? -1 : deleted);
    EXPECT_EQ(Fetch("login").size(), static_cast<size_t>(deleted)) << deleted;
    EXPECT_EQ(queue.Count(), 50 - deleted) << deleted;
  }
  // Without the token, nothing stops the fetch.
  stop = nullptr;
  EXPECT_EQ(Fetch("login").size(), 43u);
  EXPECT_EQ(queue.Count(), 0);
}

// Each deletion takes one row, so a row that shares the Guid of a row deleted stays queued when
// the stop comes, and arrives with the next fetch.
TEST_F(StopTest, ARowSharingTheGuidOfARowDeletedStaysForTheNextFetch) {
  Queue({{"g1", "login", "first"}, {"g2", "login", "second"}, {"g1", "login", "first again"}});
  g_stopAfterCommits.store(1);
  EXPECT_EQ(Fetch("login"), (Strings{"first"}));
  EXPECT_EQ(queue.Count(), 2);
  g_stop.Reset();
  EXPECT_EQ(Fetch("login"), (Strings{"second", "first again"}));
  EXPECT_EQ(queue.Count(), 0);
}

}  // namespace
}  // namespace storetest
