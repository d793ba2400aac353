// A queue database in a folder whose name is not ASCII. The store keeps its path in the ANSI code
// page (936 under a Simplified Chinese locale: two bytes a character), while SQLite reads a file
// name as UTF-8; the file must be the one in the folder of that name, not one under a garbled
// name, nor none. The folder stands where the Windows directory would, by the path that the
// store's first fetch would otherwise resolve: the path field is filled before it.
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "contract/names.h"
#include "hostkit/environment.h"
#include "hostkit/system_text.h"
#include "platform/kernel.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using Strings = std::vector<std::string>;

// "审计队列 日志", a space inside, as a folder of a Chinese Windows installation may be named.
const char kFolder[] = "\xe5\xae\xa1\xe8\xae\xa1\xe9\x98\x9f\xe5\x88\x97 \xe6\x97\xa5\xe5\xbf\x97";
const char kType[] = "\xe7\x99\xbb\xe5\xbd\x95";  // "登录"

// `path` (UTF-8, '/' between folders) written as the module writes a path: the system's
// separator, the ANSI code page; empty when that code page cannot spell it.
std::string AsTheModuleWritesIt(std::string path) {
  for (char& c : path) {
    if (c == '/') c = platform::kPathSeparator;
  }
  return testsupport::Ansi(path).value_or("");
}

std::set<std::string> EntriesOf(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().u8string());
  }
  return names;
}

TEST_F(StoreTest, DatabaseInAFolderWithAChineseNameIsCreatedFilledAndDrained) {
  const std::string folder = dir.Path() + "/" + kFolder;
  const std::string database = folder + "/" + contract::kQueueFileName;
  const std::string ansiPath = AsTheModuleWritesIt(database);
  if (ansiPath.empty()) {
    GTEST_SKIP() << "the ANSI code page " << hostkit::AnsiCodePage()
                 << " cannot spell the folder's name (scripts/test-win32.sh runs this suite "
                    "again under code page 936)";
  }
  ASSERT_LT(ansiPath.size(), sizeof store.databasePath);
  // Not the UTF-8 text itself where the code page is not UTF-8: the path really is converted.
  if (hostkit::AnsiCodePage() != 65001) {
    ASSERT_NE(ansiPath, database);
  }
  std::memcpy(store.databasePath, ansiPath.c_str(), ansiPath.size() + 1);
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));

  // Created: the first fetch opens the file, which makes it; there is no table yet.
  EXPECT_TRUE(Fetch(kType).empty());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(database)));
  EXPECT_EQ(EntriesOf(std::filesystem::u8path(folder)), std::set<std::string>{"AuditTranslate.db"});
  EXPECT_EQ(EntriesOf(std::filesystem::u8path(dir.Path())),
            (std::set<std::string>{kFolder, "system"}));

  // Filled by another connection, which names the file in UTF-8 and writes the texts in the ANSI
  // code page, as the components that queue records do; drained by the store.
  QueueFile writer(database);
  writer.CreateTable();
  const auto rows = RowsOf(testsupport::Ansi(kType).value_or(""), "g", 60);
  writer.Exec("begin");
  for (const Row& row : rows) writer.Insert(row);
  writer.Exec("commit");
  writer.Close();
  const auto contents = ContentsOf(rows);
  EXPECT_EQ(Fetch(kType), Strings(contents.begin(), contents.begin() + 50));
  EXPECT_EQ(Fetch(kType), Strings(contents.begin() + 50, contents.end()));
  EXPECT_EQ(writer.Count(), 0);
  EXPECT_TRUE(Lines().empty());
}

// The run under code page 936 must really be under it, or the case above skips unseen.
TEST(StoreCodePage, IsTheOneTheRunnerAskedFor) {
  const std::string expected = hostkit::GetEnv("QOR_EXPECT_ACP");
  if (expected.empty()) GTEST_SKIP() << "the ANSI code page is " << hostkit::AnsiCodePage();
  EXPECT_EQ(std::to_string(hostkit::AnsiCodePage()), expected);
}

}  // namespace
}  // namespace storetest
