// The debug channel through the in-process capture: this test executable exports
// QorDebugCaptureW/A (tests/support), and every WriteDebugTextW/A text reaches it unchanged.
#include "tests/support/debug_capture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "tests/support/wide.h"

namespace {

using testsupport::W;

class DebugCapture : public testing::Test {
 protected:
  void SetUp() override { testsupport::ClearDebugLines(); }
};

TEST_F(DebugCapture, WideLinesArriveWhole) {
  const std::string longText(10000, 'r');
  platform::WriteDebugTextW(W("[LogType] 审计").c_str());
  platform::WriteDebugTextW(W("HookPlatformLog_" + longText + "\n").c_str());
  const auto lines = testsupport::CapturedDebugLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].wide);
  EXPECT_EQ(lines[0].wideText, W("[LogType] 审计"));
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8()[1], "HookPlatformLog_" + longText + "\n");
}

TEST_F(DebugCapture, NarrowLinesKeepTheirBytes) {
  // Code page 936 bytes of a store line, handed over as they are whatever the ANSI code page.
  const std::string bytes = "\xB0\xB2\xC8\xAB: open failed\n";
  platform::WriteDebugTextA(bytes.c_str());
  const auto lines = testsupport::CapturedNarrowLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], bytes);
  EXPECT_FALSE(testsupport::CapturedDebugLines()[0].wide);
}

TEST_F(DebugCapture, NullTextsAreIgnored) {
  platform::WriteDebugTextW(nullptr);
  platform::WriteDebugTextA(nullptr);
  EXPECT_TRUE(testsupport::CapturedDebugLines().empty());
}

}  // namespace
