// Where the queue database lies: "AuditTranslate.db" in the parent of the system directory (on
// Windows the machine's one C:\windows\AuditTranslate.db, hence SHARED_DB), formed from the
// system directory's wide text, never cut: a directory that gives no whole path in the ANSI code
// page gives no path and one debug line. The test kit's folder leaves no file behind.
#include "store/queue_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ansi_path.h"
#include "platform/kernel.h"
#include "platform/utf.h"
#include "tests/support/debug_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace {

using platform::WideString;
using testsupport::W;

std::filesystem::path SystemDirectory() {
  WCHAR buffer[1024];
  const uint32_t length = platform::SystemDirectoryWide(buffer, 1024);
  EXPECT_GT(length, 0u);
  return std::filesystem::u8path(testsupport::U8(WideString(buffer, length)));
}

// A folder path of `length` units: a root, then 'd's, with the platform's separators.
WideString Folder(size_t length) {
  const WCHAR separator = static_cast<WCHAR>(platform::kPathSeparator);
  WideString folder = W(platform::kPathSeparator == '/' ? "/" : "C:\\");
  while (folder.size() < length) folder.push_back(folder.size() % 50 == 0 ? separator : 'd');
  return folder;
}

class QueuePathTest : public testing::Test {
 protected:
  void SetUp() override { testsupport::ClearDebugLines(); }
};

TEST_F(QueuePathTest, IsTheFileInTheParentOfTheSystemDirectory) {
  const WideString folder = Folder(40) + static_cast<WCHAR>(platform::kPathSeparator);
  char path[qorlog::kQueuePathBytes];
  ASSERT_TRUE(qorlog::FormQueueDatabasePath((folder + W("system")).c_str(), path));
  EXPECT_EQ(W(path), folder + W("AuditTranslate.db"));
  EXPECT_TRUE(testsupport::CapturedDebugLines().empty());
}

TEST_F(QueuePathTest, TakesAPathOfTwoHundredFiftyNineBytesWhole) {
  // The folder and its separator take 242 bytes, the file name 17.
  const WideString folder = Folder(241) + static_cast<WCHAR>(platform::kPathSeparator);
  char path[qorlog::kQueuePathBytes];
  ASSERT_TRUE(qorlog::FormQueueDatabasePath((folder + W("system")).c_str(), path));
  EXPECT_EQ(std::string(path).size(), 259u);
  EXPECT_EQ(W(path), folder + W("AuditTranslate.db"));
}

struct RefusedCase {
  const char* name;
  WideString systemDirectory;
  const char* reason;
  // How the line names the directory, when not as it is: what the ANSI code page lacks as \uXXXX.
  const char* directoryInLine = nullptr;
};

class QueuePathRefused : public QueuePathTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(QueuePathRefused, GivesNoPathAndOneLineNamingTheDirectory) {
  const RefusedCase& c = GetParam();
  char path[qorlog::kQueuePathBytes];
  std::fill(std::begin(path), std::end(path), 'x');
  EXPECT_FALSE(qorlog::FormQueueDatabasePath(c.systemDirectory.c_str(), path));
  EXPECT_EQ(path[0], '\0');
  const auto lines = testsupport::CapturedWideLinesUtf8();
  ASSERT_EQ(lines.size(), 1u);
  const std::string directory =
      c.directoryInLine != nullptr ? c.directoryInLine : testsupport::U8(c.systemDirectory);
  EXPECT_NE(lines[0].find("AuditTranslate.db: no path from the system directory \"" + directory +
                          "\": " + c.reason),
            std::string::npos)
      << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Directories, QueuePathRefused,
    testing::Values(
        // One byte more than the bound: the path is refused, not cut.
        RefusedCase{"one_byte_too_long",
                    Folder(242) + static_cast<WCHAR>(platform::kPathSeparator) + W("system"),
                    "the path would exceed 259 bytes"},
        RefusedCase{"far_too_long", Folder(900) + W("system"), "the path would exceed 259 bytes"},
        // An unpaired surrogate: no code page holds it, and the line names it by its number.
        RefusedCase{"unrepresentable",
                    Folder(20) + testsupport::Units({0xD800}) +
                        static_cast<WCHAR>(platform::kPathSeparator) + W("system"),
                    "it holds characters the ANSI code page lacks",
                    platform::kPathSeparator == '/' ? "/ddddddddddddddddddd\\uD800/system"
                                                    : "C:\\ddddddddddddddddd\\uD800\\system"},
        RefusedCase{"no_separator", W("system"), "it holds no separator"},
        RefusedCase{"unknown", WideString(), "the system directory is unknown"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(QueuePathTest, TheTestKitsDatabaseIsTheStoresPath) {
  testsupport::TempDir dir;
  char path[qorlog::kQueuePathBytes];
  ASSERT_TRUE(qorlog::FormQueueDatabasePath(path));
  EXPECT_EQ(dir.DatabasePath(), platform::AnsiPathToUtf8(path));
  const std::filesystem::path database = std::filesystem::u8path(dir.DatabasePath());
  EXPECT_EQ(database.filename().string(), "AuditTranslate.db");
  EXPECT_EQ(database.parent_path(), SystemDirectory().parent_path());
}

TEST(QueueDatabaseLocation, NoFileOutlivesTheTest) {
  std::string path;
  {
    testsupport::TempDir dir;
    path = dir.DatabasePath();
    std::ofstream(std::filesystem::u8path(path)) << "x";
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(path)));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(path)));
}

}  // namespace
