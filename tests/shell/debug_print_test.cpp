// DebugPrintW: whole lines of any length, nothing for empty or inapplicable formats.
#include "shell/debug_print.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/debug_capture.h"
#include "tests/support/wide.h"

namespace {

class DebugPrintTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ClearDebugLines(); }
};

TEST_F(DebugPrintTest, WritesTheFormattedLineWhole) {
  const platform::WideString text = testsupport::W(std::string(100000, 'w') + "审计");
  qorlog::DebugPrintW(QOR_W("HookPlatformLog_%s\n"), text.c_str());
  qorlog::DebugPrintW(QOR_W("100%% %s%s"), QOR_W("a"), QOR_W("b"));
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8(),
            (std::vector<std::string>{"HookPlatformLog_" + testsupport::U8(text) + "\n",
                                      "100% ab"}));
}

TEST_F(DebugPrintTest, ReadsARecordNoFurtherThanItsTerminator) {
  // Records that fill their heap blocks exactly: the sanitizers see any read past the end. The
  // lengths put the terminator at every place of the length scan's rounds of eight units.
  std::vector<std::string> expected;
  for (size_t length = 1; length <= 17; ++length) {
    std::unique_ptr<WCHAR[]> record(new WCHAR[length + 1]);
    for (size_t i = 0; i < length; ++i) record[i] = static_cast<WCHAR>('a' + i);
    record[length] = 0;
    qorlog::DebugPrintW(QOR_W("HookPlatformLog_%s\n"), record.get());
    expected.push_back("HookPlatformLog_" + std::string("abcdefghijklmnopq", length) + "\n");
  }
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8(), expected);
}

TEST_F(DebugPrintTest, WritesNothingForAnEmptyLineOrABadFormat) {
  qorlog::DebugPrintW(QOR_W(""));
  qorlog::DebugPrintW(QOR_W("%s"), QOR_W(""));
  qorlog::DebugPrintW(QOR_W("%d"), 5);
  qorlog::DebugPrintW(nullptr);
  EXPECT_TRUE(testsupport::CapturedDebugLines().empty());
}

}  // namespace
