// SystemDirectoryAnsi on Linux: the value of QORHOOK_SYSTEM_DIR, failing when it is unset or
// longer than the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostkit/environment.h"
#include "platform/kernel.h"
#include "tests/support/system_directory_ansi.h"

namespace {

// Each test puts a value in the process's environment and reads it back through the narrow or the
// wide call. The variable is shared by the whole process, so TearDown removes it even after a
// failed assertion, and later tests start without it.
class LinuxSystemDirectory : public testing::Test {
 protected:
  void TearDown() override { hostkit::UnsetEnv("QORHOOK_SYSTEM_DIR"); }
};

TEST_F(LinuxSystemDirectory, ReportsTheVariable) {
  hostkit::SetEnv("QORHOOK_SYSTEM_DIR", "/opt/host/system");
  char buffer[260];
  EXPECT_EQ(testsupport::SystemDirectoryAnsi(buffer, sizeof buffer),
            std::strlen("/opt/host/system"));
  EXPECT_STREQ(buffer, "/opt/host/system");
}

TEST_F(LinuxSystemDirectory, FailsWhenTheVariableIsUnset) {
  hostkit::UnsetEnv("QORHOOK_SYSTEM_DIR");
  char buffer[260];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(testsupport::SystemDirectoryAnsi(buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(LinuxSystemDirectory, FailsWhenTheVariableIsLongerThanTheBuffer) {
  const std::string fits(259, 'a');
  const std::string tooLong(260, 'a');
  char buffer[260];
  hostkit::SetEnv("QORHOOK_SYSTEM_DIR", fits);
  EXPECT_EQ(testsupport::SystemDirectoryAnsi(buffer, sizeof buffer), 259u);
  EXPECT_EQ(std::string(buffer), fits);
  hostkit::SetEnv("QORHOOK_SYSTEM_DIR", tooLong);
  EXPECT_EQ(testsupport::SystemDirectoryAnsi(buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(LinuxSystemDirectory, TheWideFormTakesUtf8AndRefusesOtherBytes) {
  WCHAR buffer[260];
  hostkit::SetEnv("QORHOOK_SYSTEM_DIR", "/opt/\xe5\xae\xa1\xe8\xae\xa1/system");
  EXPECT_EQ(platform::SystemDirectoryWide(buffer, 260), 14u);
  EXPECT_EQ(buffer[5], 0x5BA1);
  hostkit::SetEnv("QORHOOK_SYSTEM_DIR", "/opt/\xb0\xb2/system");  // not UTF-8
  EXPECT_EQ(platform::SystemDirectoryWide(buffer, 260), 0u);
  EXPECT_EQ(buffer[0], 0);
}

}  // namespace
