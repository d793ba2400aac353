// The debug-line writer: whole lines of any length, lines cut to their buffer, and nothing for a
// null or inapplicable format or an empty line, wide and narrow.
#include "platform/debug_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/debug_capture.h"
#include "tests/support/wide.h"

namespace {

using testsupport::W;

// The wide and the narrow writer are run against the in-process capture, whose lines outlive a
// single test. Clearing them before each test lets the bodies compare the whole captured list, so
// a surplus line fails as surely as a missing one.
class DebugLineTest : public testing::Test {
 protected:
  void SetUp() override { testsupport::ClearDebugLines(); }
};

// The bound counts the terminator, so expectedLength is the smaller of 3 + valueLength and bound -
// 1. With bound 260, 256 'v's make 259 characters and fit, while 257 make 260 and lose the last.
struct CutCase {
  const char* name;
  size_t bound;
  size_t valueLength;  // the line is "[x]" and this many 'v'
  size_t expectedLength;
};

class DebugLineCut : public DebugLineTest, public testing::WithParamInterface<CutCase> {};

TEST_P(DebugLineCut, WideAndNarrowLinesKeepWhatTheBoundHolds) {
  const CutCase& c = GetParam();
  const std::string value(c.valueLength, 'v');
  const std::string expected = ("[x]" + value).substr(0, c.expectedLength);
  platform::DebugLineW(c.bound, QOR_W("[x]%s"), W(value).c_str());
  platform::DebugLineA(c.bound, "[x]%s", value.c_str());
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8(), std::vector<std::string>{expected});
  EXPECT_EQ(testsupport::CapturedNarrowLines(), std::vector<std::string>{expected});
}

// The smallest bound here, 2, leaves one character, so only "[" of the prefix arrives. kWholeLine
// sets no cut: 100000 'v's come out as 100003 characters.
INSTANTIATE_TEST_SUITE_P(
    Bounds, DebugLineCut,
    testing::Values(CutCase{"whole_short", platform::kWholeLine, 5, 8},
                    CutCase{"whole_long", platform::kWholeLine, 100000, 100003},
                    CutCase{"fits_exactly", 260, 256, 259}, CutCase{"cut_by_one", 260, 257, 259},
                    CutCase{"cut_long", 260, 100000, 259},
                    CutCase{"bound_above_stack", 1000, 5000, 999}, CutCase{"bound_two", 2, 5, 1}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(DebugLineTest, WritesNothingForNullBadOrEmptyFormats) {
  platform::DebugLineW(platform::kWholeLine, nullptr);
  platform::DebugLineW(platform::kWholeLine, QOR_W(""));
  // The format is not empty here, but the line it produces is, and that is enough to write
  // nothing.
  platform::DebugLineW(260, QOR_W("%s"), QOR_W(""));
  // The wide writer is expected to refuse %d and write nothing, whereas the narrow one takes
  // printf's conversions.
  platform::DebugLineW(260, QOR_W("%d"), 5);
  // A bound of 1 has room for the terminator alone, so the cut line is empty and is dropped.
  platform::DebugLineW(1, QOR_W("cut to nothing"));
  platform::DebugLineA(platform::kWholeLine, nullptr);
  platform::DebugLineA(platform::kWholeLine, "%s", "");
  platform::DebugLineA(1, "cut to nothing");
  EXPECT_TRUE(testsupport::CapturedDebugLines().empty());
}

TEST_F(DebugLineTest, NarrowLinesKeepTheirBytesAndFormats) {
  // Code page 936 bytes pass as they are; printf's conversions apply.
  platform::DebugLineA(256, "\xca\xfd\xbe\xdd,%s %llu", "busy", 42ull);
  EXPECT_EQ(testsupport::CapturedNarrowLines(),
            std::vector<std::string>{"\xca\xfd\xbe\xdd,busy 42"});
}

}  // namespace
