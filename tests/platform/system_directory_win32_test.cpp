// SystemDirectoryAnsi on Windows: the real system directory, whose parent (where the queue
// database lies) is the Windows directory on a standard installation, C:\windows under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/kernel.h"
#include "tests/support/system_directory_ansi.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return text;
}

std::string SystemDirectory() {
  char buffer[MAX_PATH] = {};
  const uint32_t length = testsupport::SystemDirectoryAnsi(buffer, sizeof buffer);
  EXPECT_GT(length, 0u);
  return std::string(buffer, length);
}

TEST(WindowsSystemDirectory, EndsInSystem32) {
  const std::string directory = Lower(SystemDirectory());
  ASSERT_GE(directory.size(), 9u);
  EXPECT_EQ(directory.substr(directory.size() - 9), "\\system32") << directory;
}

TEST(WindowsSystemDirectory, ParentIsTheWindowsDirectory) {
  const std::string directory = SystemDirectory();
  char windows[MAX_PATH] = {};
  ASSERT_GT(::GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  EXPECT_EQ(Lower(directory.substr(0, directory.rfind('\\'))), Lower(windows));
}

}  // namespace
