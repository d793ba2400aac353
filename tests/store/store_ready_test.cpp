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
  queue.Exec(contract::kQueueTableCreation);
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
  // The test (its preparation raises without a text), on each failed fetch: a locked file is not
  // asked to create the table as well, so a pass costs one line and one busy time-out.
  const std::vector<std::string> failedOnce{MasterLine("SQLITE_BUSY[5]: ")};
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

// Where the system directory can be chosen (Linux); elsewhere MissingFileIsCreatedWithTheEmptyTable
// checks the path of the one the system reports.
class StorePathTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (!hostkit::SystemDirectoryFollowsEnvironment()) {
      GTEST_SKIP() << "the system directory cannot be chosen on this platform";
    }
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());  // where a bare file name would land
  }
  void TearDown() override {
    if (!previous.empty()) std::filesystem::current_path(previous);
  }
  // Sets the system directory; an empty text unsets it.
  static void ChooseSystemDirectory(const std::string& systemDir) {
    if (systemDir.empty()) {
      hostkit::UnsetEnv("QORHOOK_SYSTEM_DIR");
    } else {
      hostkit::SetEnv("QORHOOK_SYSTEM_DIR", systemDir);
    }
  }
  // A folder under the test's folder whose path, with its separator, takes `bytes` bytes.
  std::string FolderOf(size_t bytes) const {
    return Join({dir.Path(), std::string(bytes - dir.Path().size() - 2, 'd'), ""});
  }

  std::filesystem::path previous;
};

TEST_F(StorePathTest, IsTheParentOfTheSystemDirectory) {
  const std::string base = dir.Path();
  // The folder and its separator take 242 bytes, the file name 17: 259 in all, the most there is.
  const std::string widest = FolderOf(242);
  std::filesystem::create_directories(widest);
  std::filesystem::create_directories(Join({base, "win"}));
  const struct {
    const char* name;
    std::string systemDir;
    std::string path;
  } cases[] = {
      {"standard", Join({base, "win", "system32"}), Join({base, "win", "AuditTranslate.db"})},
      {"trailing separator", Join({base, "win", ""}), Join({base, "win", "AuditTranslate.db"})},
      {"259 bytes, whole", widest + "s", widest + "AuditTranslate.db"},
  };
  for (const auto& c : cases) {
    ChooseSystemDirectory(c.systemDir);
    qorlog::CAuditTranslateDb fresh{};
    EXPECT_EQ(fresh.EnsureReady(), 1) << c.name;
    EXPECT_EQ(std::string(fresh.databasePath), c.path) << c.name;
  }
  EXPECT_EQ(std::string(widest + "AuditTranslate.db").size(), 259u);
  EXPECT_TRUE(std::filesystem::exists(widest + "AuditTranslate.db"));
  EXPECT_TRUE(testsupport::CapturedWideLinesUtf8().empty());
}

// A system directory that gives no whole path: the store opens no file anywhere, neither cut
// short nor bare in the working directory, and says so in one line, once; EnsureReady and every
// fetch then give 0 (false) without asking again.
TEST_F(StorePathTest, RefusedPathOpensNothingAndIsReportedOnce) {
  // The folder and its separator take 243 bytes: the path would take 260.
  const std::string tooLong = FolderOf(243);
  std::filesystem::create_directories(tooLong);
  const struct {
    const char* name;
    std::string systemDir;  // empty: unset
    std::string reason;
  } cases[] = {
      {"one byte too long", tooLong + "s", "the path would exceed 259 bytes"},
      {"far too long", tooLong + std::string(600, 'x') + "/s", "the path would exceed 259 bytes"},
      // Bytes that are no UTF-8 spell no wide text: the platform knows no system directory.
      {"unrepresentable", Join({dir.Path(), "\xff\xfe", "s"}), "the system directory is unknown"},
      {"no separator", "system32", "it holds no separator"},
      {"unset", "", "the system directory is unknown"},
  };
  for (const auto& c : cases) {
    ChooseSystemDirectory(c.systemDir);
    testsupport::ClearDebugLines();
    qorlog::CAuditTranslateDb fresh{};
    EXPECT_EQ(fresh.EnsureReady(), 0) << c.name;
    EXPECT_STREQ(fresh.databasePath, "") << c.name;
    std::vector<platform::WideString> contents{testsupport::W("left over")};
    EXPECT_FALSE(fresh.FetchByType(testsupport::W("login").c_str(), contents)) << c.name;
    EXPECT_TRUE(contents.empty()) << c.name;
    EXPECT_EQ(fresh.EnsureReady(), 0) << c.name;
    EXPECT_EQ(fresh.DeleteByGuid(testsupport::W("g1").c_str()), -1) << c.name;

    const auto lines = testsupport::CapturedWideLinesUtf8();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    const std::string named = c.name == std::string("unrepresentable") ? "" : c.systemDir;
    EXPECT_NE(lines[0].find("AuditTranslate.db: no path from the system directory \"" + named +
                            "\": " + c.reason),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(Lines().empty()) << c.name;
  }
  // No file was made: not the cut path's, not the bare name in the working directory.
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
    if (entry.is_regular_file()) made.push_back(entry.path().string());
  }
  EXPECT_TRUE(made.empty()) << made.front();
}

}  // namespace
}  // namespace storetest
