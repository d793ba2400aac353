// DebugPrintW: whole lines of any length, nothing for empty or inapplicable formats.
#include "shell/debug_print.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/debug_capture.h"
#include "tests/support/wide.h"

namespace {

class DebugPrintTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ClearDebugLines(); }
};

TEST_F(DebugPrintTest, WritesTheFormattedLineWhole) {
  const platform::WideString text = testsupport::W(std::string(100000, 'w') + "审计");
  DebugPrintW(QOR_W("HookPlatformLog_%s\n"), text.c_str());
  DebugPrintW(QOR_W("100%% %s%s"), QOR_W("a"), QOR_W("b"));
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8(),
            (std::vector<std::string>{"HookPlatformLog_" + testsupport::U8(text) + "\n",
                                      "100% ab"}));
}

TEST_F(DebugPrintTest, WritesNothingForAnEmptyLineOrABadFormat) {
  DebugPrintW(QOR_W(""));
  DebugPrintW(QOR_W("%s"), QOR_W(""));
  DebugPrintW(QOR_W("%d"), 5);
  DebugPrintW(nullptr);
  EXPECT_TRUE(testsupport::CapturedDebugLines().empty());
}

}  // namespace
