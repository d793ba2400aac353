// GetSystemDirectoryA of the kernel contract, what holds on every target. QORHOOK_SYSTEM_DIR is
// set for Linux, where it is the system directory; Windows does not read it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostkit/environment.h"
#include "platform/kernel.h"

namespace {

class SystemDirectory : public testing::Test {
 protected:
  void SetUp() override { platform::SetEnv("QORHOOK_SYSTEM_DIR", "/tmp/qorhook-system"); }
  void TearDown() override { platform::UnsetEnv("QORHOOK_SYSTEM_DIR"); }
};

TEST_F(SystemDirectory, ReportsTheLengthOfWhatItWrote) {
  char buffer[260] = {};
  const uint32_t length = platform::GetSystemDirectoryA(buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::strlen(buffer), length);
}

TEST_F(SystemDirectory, TooSmallABufferFailsAndIsLeftEmpty) {
  char buffer[260] = {};
  const uint32_t length = platform::GetSystemDirectoryA(buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  char small[260];
  std::memset(small, 'x', sizeof small);
  // No room for the terminator.
  EXPECT_EQ(platform::GetSystemDirectoryA(small, length), 0u);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(platform::GetSystemDirectoryA(small, length + 1), length);
  EXPECT_STREQ(small, buffer);
}

}  // namespace
