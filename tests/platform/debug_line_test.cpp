// The debug-line writer: whole lines of any length, lines cut to their buffer, and nothing for a
// null or inapplicable format or an empty line, wide and narrow.
#include "platform/debug_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/system_text.h"
#include "platform/kernel.h"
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

INSTANTIATE_TEST_SUITE_P(
    Bounds, DebugLineCut,
    testing::Values(CutCase{"whole_short", platform::kWholeLine, 5, 8},
                    CutCase{"whole_long", platform::kWholeLine, 100000, 100003},
                    // Whole lines on either side of the 260 units made on the stack (the
                    // terminator included): 259 characters fill it, 260 take the heap.
                    CutCase{"whole_258", platform::kWholeLine, 255, 258},
                    CutCase{"whole_259", platform::kWholeLine, 256, 259},
                    CutCase{"whole_260", platform::kWholeLine, 257, 260},
                    CutCase{"whole_261", platform::kWholeLine, 258, 261},
                    CutCase{"bound_261_whole_260", 261, 257, 260},
                    CutCase{"fits_exactly", 260, 256, 259}, CutCase{"cut_by_one", 260, 257, 259},
                    CutCase{"cut_long", 260, 100000, 259},
                    CutCase{"bound_above_stack", 1000, 5000, 999}, CutCase{"bound_two", 2, 5, 1}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// What a line names of a path or a type: the characters the ANSI code page holds as they are,
// the others by their UTF-16 units. 系统 is held by 936 and UTF-8, not by 1252; 한 by UTF-8 only;
// an unpaired surrogate by none.
TEST(AnsiVisibleTest, NamesWhatTheCodePageLacksByItsUnits) {
  const uint32_t acp = hostkit::AnsiCodePage();
  const bool utf8 = acp == 65001;
  const bool chinese = utf8 || acp == 936;
  struct Case {
    const char* name;
    platform::WideString text;
    std::string visible;  // UTF-8
  };
  const Case cases[] = {
      {"ascii", W("C:\\Windows\\System32"), "C:\\Windows\\System32"},
      {"chinese", W("C:\\系统\\System32"),
       chinese ? "C:\\系统\\System32" : "C:\\\\u7CFB\\u7EDF\\System32"},
      {"korean", W("한"), utf8 ? "한" : "\\uD55C"},
      {"pair", W("\xF0\x9F\x98\x80"), utf8 ? "\xF0\x9F\x98\x80" : "\\uD83D\\uDE00"},
      {"lone_high", testsupport::Units({'a', 0xD800, 'b'}), "a\\uD800b"},
      {"lone_low_at_end", testsupport::Units({'a', 0xDC00}), "a\\uDC00"},
      {"empty", platform::WideString(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testsupport::U8(platform::AnsiVisible(c.text.c_str())), c.visible);
  }
  EXPECT_TRUE(platform::AnsiVisible(nullptr).empty());
}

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
