// The system directory, narrow (the test kit's) and wide (the kernel contract's), what holds on
// every target. QORHOOK_SYSTEM_DIR is set for Linux, where it is the system directory; Windows does
// not read it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostkit/environment.h"
#include "platform/kernel.h"
#include "platform/utf.h"
#include "tests/support/system_directory_ansi.h"

namespace {

class SystemDirectory : public testing::Test {
 protected:
  void SetUp() override { hostkit::SetEnv("QORHOOK_SYSTEM_DIR", "/tmp/qorhook-system"); }
  void TearDown() override { hostkit::UnsetEnv("QORHOOK_SYSTEM_DIR"); }
};

TEST_F(SystemDirectory, ReportsTheLengthOfWhatItWrote) {
  char buffer[260] = {};
  const uint32_t length = testsupport::SystemDirectoryAnsi(buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::strlen(buffer), length);
}

TEST_F(SystemDirectory, TooSmallABufferFailsAndIsLeftEmpty) {
  char buffer[260] = {};
  const uint32_t length = testsupport::SystemDirectoryAnsi(buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  char small[260];
  std::memset(small, 'x', sizeof small);
  // No room for the terminator.
  EXPECT_EQ(testsupport::SystemDirectoryAnsi(small, length), 0u);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(testsupport::SystemDirectoryAnsi(small, length + 1), length);
  EXPECT_STREQ(small, buffer);
}

TEST_F(SystemDirectory, TheWideFormIsTheSameDirectory) {
  char narrow[260] = {};
  ASSERT_GT(testsupport::SystemDirectoryAnsi(narrow, sizeof narrow), 0u);
  WCHAR wide[260];
  const uint32_t length = platform::SystemDirectoryWide(wide, 260);
  ASSERT_GT(length, 0u);
  // An ASCII directory on the test machines: the same text either way.
  EXPECT_EQ(platform::Utf16ToUtf8(platform::WideString(wide, length)), narrow);
  EXPECT_EQ(platform::SystemDirectoryWide(wide, length), 0u);
  EXPECT_EQ(wide[0], 0);
}

}  // namespace
