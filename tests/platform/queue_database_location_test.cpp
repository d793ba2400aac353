// Where the queue database lies for a test: "AuditTranslate.db" in the parent of the system
// directory (on Windows the machine's one C:\windows\AuditTranslate.db, hence SHARED_DB), and
// no file left behind once the test's TempDir goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "tests/support/temp_dir.h"

namespace {

std::filesystem::path SystemDirectory() {
  char buffer[260];
  const uint32_t length = platform::GetSystemDirectoryA(buffer, sizeof buffer);
  EXPECT_GT(length, 0u);
  return std::filesystem::path(std::string(buffer, length));
}

TEST(QueueDatabaseLocation, IsInTheParentOfTheSystemDirectory) {
  testsupport::TempDir dir;
  const std::filesystem::path database(dir.DatabasePath());
  EXPECT_EQ(database.filename().string(), "AuditTranslate.db");
  EXPECT_EQ(database.parent_path(), SystemDirectory().parent_path());
}

TEST(QueueDatabaseLocation, NoFileOutlivesTheTest) {
  std::string path;
  {
    testsupport::TempDir dir;
    path = dir.DatabasePath();
    std::ofstream(path) << "x";
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
