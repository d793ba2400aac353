// Finding the file and the table: EnsureReady and the first fetch.
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>

#include "contract/names.h"
#include "hostkit/environment.h"
#include "platform/kernel.h"
#include "sqlite/sqlite_busy_wait.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

// A path from folder names, joined with the system's separator.
std::string Join(std::initializer_list<std::string> parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) path += platform::kPathSeparator;
    path += part;
  }
  return path;
}

// As SQLite keeps it in the schema: the statement with its first two words in capitals.
const char kCreation[] =
    "CREATE TABLE auditTranslate(Guid varchar(128), Type varchar(60), Content varchar(2048))";

TEST_F(StoreTest, MissingFileIsCreatedWithTheEmptyTable) {
  ASSERT_FALSE(std::filesystem::exists(dir.DatabasePath()));
  EXPECT_TRUE(Fetch("login").empty());
  EXPECT_STREQ(store.databasePath, dir.DatabasePath().c_str());
  EXPECT_EQ(queue.SchemaOf("auditTranslate"), kCreation);
  // With an index on Type, so that a fetch reads only the rows of its type.
  EXPECT_EQ(queue.SchemaOf("auditTranslateType"),
            "CREATE INDEX auditTranslateType on auditTranslate(Type)");
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(StoreTest, WritersTableGetsNoIndex) {
  queue.CreateTable();
  queue.Close();
  EXPECT_EQ(store.EnsureReady(), 1);
  EXPECT_FALSE(queue.SchemaOf("auditTranslateType").has_value());
}

TEST_F(StoreTest, ExistingTableWithFurtherColumnsIsUsedAsItIs) {
  const std::string schema =
      "CREATE TABLE auditTranslate(Id integer, Content text, Extra text, Type text, Guid text)";
  queue.Exec(schema);
  queue.Exec("insert into auditTranslate values(1, 'c1', 'x', 'login', 'g1')");
  EXPECT_EQ(Fetch("login"), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(queue.SchemaOf("auditTranslate"), schema);
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(StoreTest, TableNamedInOtherLetterCaseFailsOnceThenIsRead) {
  queue.Exec("create table AUDITTRANSLATE(Guid, Type, Content)");
  queue.Exec("insert into AUDITTRANSLATE values('g1', 'login', 'c1')");
  queue.Close();
  EXPECT_TRUE(Fetch("login", false).empty());
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         MasterLine("SQLITE_ERROR[1]: table auditTranslate already exists")}));
  EXPECT_EQ(Fetch("login"), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(queue.Count(), 0);
  // The select finds the table: no test, creation or line on later fetches.
  for (int pass = 0; pass < 3; ++pass) EXPECT_TRUE(Fetch("login").empty());
  EXPECT_EQ(Lines().size(), 1u);
}

// The file deleted, or the table dropped, while the module runs: the select finds no table, so
// the next fetch tests and creates it again (each time with its lines, while that fails).
TEST_F(StoreTest, TableGoneLaterIsMadeAgainByTheNextFetch) {
  EXPECT_TRUE(Fetch("login").empty());
  queue.Close();
  std::filesystem::remove(dir.DatabasePath());
  EXPECT_TRUE(Fetch("login").empty());  // finds no table
  EXPECT_FALSE(queue.SchemaOf("auditTranslate").has_value());
  queue.Close();
  EXPECT_TRUE(Fetch("login").empty());  // makes it
  EXPECT_TRUE(queue.SchemaOf("auditTranslate").has_value());

  queue.Exec("drop table auditTranslate");
  queue.Close();
  EXPECT_TRUE(Fetch("login").empty());
  // The creation fails while another connection holds the file for writing.
  queue.Exec("begin exclusive");
  qorlog::SqliteBusyPolicy noWait;
  noWait.waitMs = 0;
  store.busyPolicy = &noWait;
  EXPECT_FALSE(Fetch("login", false).size());
  EXPECT_FALSE(Fetch("login", false).size());
  queue.Exec("rollback");
  queue.Close();
  EXPECT_TRUE(Fetch("login").empty());
  EXPECT_TRUE(queue.SchemaOf("auditTranslate").has_value());
  queue.Insert({"g1", "login", "c1"});
  queue.Close();
  EXPECT_EQ(Fetch("login"), std::vector<std::string>{"c1"});
  // The test (its preparation raises without a text) and the creation, on each failed fetch.
  const std::vector<std::string> failedOnce{MasterLine("SQLITE_BUSY[5]: "),
                                            MasterLine("SQLITE_BUSY[5]: database is locked")};
  std::vector<std::string> expected = failedOnce;
  expected.insert(expected.end(), failedOnce.begin(), failedOnce.end());
  EXPECT_EQ(Lines(), expected);
}

// Two ways a file cannot be opened: its folder is missing (a system directory of our choosing,
// where the platform follows QORHOOK_SYSTEM_DIR), or a folder stands in its place (anywhere).
struct Unopenable {
  const char* name;
  bool needsChosenSystemDir;
  // Makes the file unopenable; returns the path the store is to use.
  std::string (*block)(const testsupport::TempDir& dir);
  // Makes it openable again.
  void (*unblock)(const testsupport::TempDir& dir);
};

void PrintTo(const Unopenable& c, std::ostream* out) { *out << c.name; }

class UnopenableFileTest : public StoreTest, public testing::WithParamInterface<Unopenable> {};

const Unopenable kUnopenable[] = {
    {"missing folder", true,
     [](const testsupport::TempDir& dir) {
       hostkit::SetEnv("QORHOOK_SYSTEM_DIR", Join({dir.Path(), "no", "such", "system"}));
       return Join({dir.Path(), "no", "such", contract::kQueueFileName});
     },
     [](const testsupport::TempDir& dir) {
       std::filesystem::create_directories(Join({dir.Path(), "no", "such"}));
     }},
    {"folder in its place", false,
     [](const testsupport::TempDir& dir) {
       std::filesystem::create_directory(dir.DatabasePath());
       return dir.DatabasePath();
     },
     [](const testsupport::TempDir& dir) { std::filesystem::remove(dir.DatabasePath()); }},
};

TEST_P(UnopenableFileTest, FailsTestAndCreationThenLooksAgainWhenASelectFindsNoTable) {
  const Unopenable& c = GetParam();
  if (c.needsChosenSystemDir && !hostkit::SystemDirectoryFollowsEnvironment()) {
    GTEST_SKIP() << "the system directory cannot be chosen on this platform";
  }
  const std::string path = c.block(dir);
  std::vector<platform::WideString> contents{testsupport::W("left over")};
  EXPECT_FALSE(store.FetchByType(testsupport::W("login").c_str(), contents));
  EXPECT_TRUE(contents.empty());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], MasterLine("SQLITE_CANTOPEN[14]: unable to open database file"));
  EXPECT_EQ(lines[1].rfind(MasterLine(""), 0), 0u) << lines[1];
  EXPECT_STREQ(store.databasePath, path.c_str());

  // The path is resolved for good: no test, no creation, no line; the select fails silently,
  // finding no table in the file its open made.
  c.unblock(dir);
  EXPECT_EQ(store.EnsureReady(), 1);
  EXPECT_FALSE(std::filesystem::exists(store.databasePath));
  EXPECT_TRUE(Fetch("login").empty());
  EXPECT_EQ(Lines().size(), 2u);
  // So the next fetch tests and creates the table again, and the queue works.
  EXPECT_TRUE(Fetch("login").empty());
  QueueFile file(path);
  EXPECT_TRUE(file.SchemaOf("auditTranslate").has_value());
  file.Insert({"g1", "login", "c1"});
  file.Close();
  EXPECT_EQ(Fetch("login"), std::vector<std::string>{"c1"});
  EXPECT_EQ(Lines().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Ways, UnopenableFileTest, testing::ValuesIn(kUnopenable),
                         [](const testing::TestParamInfo<Unopenable>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

TEST_F(StoreTest, ReadyAfterAFailedFirstCallWithoutOpeningTheFile) {
  queue.Exec("create table AuditTranslate(x)");
  queue.Close();
  EXPECT_EQ(store.EnsureReady(), 0);
  std::filesystem::remove(dir.DatabasePath());
  EXPECT_EQ(store.EnsureReady(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.DatabasePath()));
}

TEST_F(StoreTest, PathIsTheParentOfTheSystemDirectory) {
  // Where the system directory cannot be chosen, MissingFileIsCreatedWithTheEmptyTable checks the
  // path of the one the system reports.
  if (!hostkit::SystemDirectoryFollowsEnvironment()) {
    GTEST_SKIP() << "the system directory cannot be chosen on this platform";
  }
  const std::string base = dir.Path();
  // A folder whose path with the separator takes 255 bytes: the file name no longer fits.
  const std::string deep = Join({base, std::string(255 - base.size() - 2, 'd'), ""});
  const struct {
    const char* name;
    std::string systemDir;  // empty: unset
    std::string path;
  } cases[] = {
      {"standard", Join({base, "win", "system32"}), Join({base, "win", "AuditTranslate.db"})},
      {"trailing separator", Join({base, "win", ""}), Join({base, "win", "AuditTranslate.db"})},
      {"no separator: kept whole", "system32", "system32AuditTranslate.db"},
      {"unset", "", "AuditTranslate.db"},
      {"cut to 259 bytes", deep + "s", (deep + "AuditTranslate.db").substr(0, 259)},
  };
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(base);  // where the bare file name lands
  for (const auto& c : cases) {
    if (c.systemDir.empty()) {
      hostkit::UnsetEnv("QORHOOK_SYSTEM_DIR");
    } else {
      hostkit::SetEnv("QORHOOK_SYSTEM_DIR", c.systemDir);
    }
    qorlog::CAuditTranslateDb fresh{};
    fresh.EnsureReady();
    EXPECT_EQ(std::string(fresh.databasePath), c.path) << c.name;
  }
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace storetest
