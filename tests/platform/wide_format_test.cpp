// Wide formatting (platform/wide_format.h): "%s" and "%%", cutting to the buffer, and formats
// that cannot be applied.
#include "platform/wide_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/format_wide.h"
#include "tests/support/wide.h"

namespace {

using platform::WideString;
using testsupport::FormatWide;
using testsupport::U8;
using testsupport::W;

struct Case {
  const char* format;
  const char* first;  // value of the first %s (null: a null pointer)
  const char* second;
  const char* expected;
  int result;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.format << '"'; }

class WideFormat : public testing::TestWithParam<Case> {};

TEST_P(WideFormat, FormatsWhole) {
  const Case& c = GetParam();
  const WideString format = W(c.format);
  const WideString first = W(c.first != nullptr ? c.first : "");
  const WideString second = W(c.second != nullptr ? c.second : "");
  const WCHAR* a = c.first != nullptr ? first.c_str() : nullptr;
  const WCHAR* b = c.second != nullptr ? second.c_str() : nullptr;
  WCHAR buffer[64];
  EXPECT_EQ(FormatWide(buffer, 64, format.c_str(), a, b), c.result);
  if (c.result >= 0) {
    EXPECT_EQ(U8(buffer), c.expected);
  }
  // The count alone, as DebugPrintW asks for it first.
  EXPECT_EQ(FormatWide(nullptr, 0, format.c_str(), a, b), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WideFormat,
    testing::Values(Case{"plain", "", "", "plain", 5}, Case{"", "", "", "", 0},
                    Case{"%s", "abc", "", "abc", 3},
                    Case{"[AddProc]%s", "LoginAudit", "", "[AddProc]LoginAudit", 19},
                    Case{"HookPlatformLog_%s\n", "<r/>", "", "HookPlatformLog_<r/>\n", 21},
                    Case{"%s=%s", "审计", "值", "审计=值", 4}, Case{"100%%", "", "", "100%", 4},
                    Case{"%%s%s", "x", "", "%sx", 3}, Case{"[%s]", nullptr, "", "[(null)]", 8},
                    Case{"%d", "", "", "", -1}, Case{"%ls", "a", "", "", -1},
                    Case{"ends in %", "", "", "", -1}));

TEST(WideFormatCut, CutsToTheBufferAndStillTerminates) {
  const WideString value = W("abcdef");
  WCHAR buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(FormatWide(buffer, 4, W("%s").c_str(), value.c_str()), 6);
  EXPECT_EQ(U8(buffer), "abc");
}

TEST(WideFormatCut, CutsARegistrationLineTo259Characters) {
  const WideString type(300, 'T');
  std::vector<WCHAR> buffer(260, 0);
  EXPECT_EQ(FormatWide(buffer.data(), buffer.size(), W("[AddProc]%s").c_str(), type.c_str()), 309);
  EXPECT_EQ(platform::WideLength(buffer.data()), 259u);
  EXPECT_EQ(WideString(buffer.data()).substr(0, 9), W("[AddProc]"));
}

TEST(WideFormatCut, EveryCapacityKeepsTheLongestPrefixThatFits) {
  // Literal runs and values are copied in blocks: a cut may fall inside either, or on the edge.
  const WideString format = W("<%s|%%|%s>");
  const WideString first = W("abc");
  const WideString second = W("de");
  const std::string whole = "<abc|%|de>";
  for (size_t capacity = 1; capacity <= whole.size() + 2; ++capacity) {
    std::vector<WCHAR> buffer(capacity + 1, 'x');
    EXPECT_EQ(FormatWide(buffer.data(), capacity, format.c_str(), first.c_str(), second.c_str()),
              static_cast<int>(whole.size()));
    EXPECT_EQ(U8(buffer.data()), whole.substr(0, capacity - 1)) << "capacity " << capacity;
    EXPECT_EQ(buffer[capacity], 'x') << "wrote past capacity " << capacity;
  }
}

TEST(WideLength, EveryLengthAtEveryAlignment) {
  // The scan tests eight units to a round: the terminator may sit at any place of a round, and a
  // text may start at any alignment.
  std::vector<WCHAR> storage(80, 'a');
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; length < 48; ++length) {
      std::fill(storage.begin(), storage.end(), WCHAR('a'));
      storage[start + length] = 0;
      // Units that look like zero lanes to a careless bit test: high bytes set, low bytes 0.
      if (length > 1) storage[start + 1] = 0x0100;
      if (length > 2) storage[start + 2] = 0x8000;
      EXPECT_EQ(platform::WideLength(storage.data() + start), length)
          << "start " << start << ", length " << length;
    }
  }
}

TEST(WideLength, ReadsNothingPastTheTerminator) {
  // Each text fills its heap block exactly, so a unit read past its terminator lies past the
  // block: the address sanitizer (dev preset) and valgrind report it. Lengths cover every place
  // of the terminator within the scan's rounds of eight, and the text as a "%s" value too.
  for (size_t length = 0; length < 40; ++length) {
    std::unique_ptr<WCHAR[]> text(new WCHAR[length + 1]);
    std::fill(text.get(), text.get() + length, WCHAR('t'));
    text[length] = 0;
    EXPECT_EQ(platform::WideLength(text.get()), length);
    WCHAR buffer[64];
    EXPECT_EQ(FormatWide(buffer, 64, QOR_W("<%s>"), text.get()), static_cast<int>(length + 2));
    EXPECT_EQ(U8(buffer), "<" + std::string(length, 't') + ">");
  }
}

TEST(WideFormatCut, ZeroCapacityWritesNothing) {
  WCHAR buffer[2] = {'x', 'x'};
  EXPECT_EQ(FormatWide(buffer, 0, W("abc").c_str()), 3);
  EXPECT_EQ(buffer[0], 'x');
}

}  // namespace

// A line measured once and written later gives what FormatWide gives, also past the pieces it
// keeps inline, for every capacity.
platform::WideString Line(size_t capacity, int* length, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const platform::WideLine line(format, args);
  va_end(args);
  std::vector<WCHAR> buffer(capacity + 1, 'X');
  *length = line.WriteTo(capacity > 0 ? buffer.data() : nullptr, capacity);
  EXPECT_EQ(*length, line.Length());
  return capacity > 0 ? platform::WideString(buffer.data()) : platform::WideString();
}

TEST(WideLine, MatchesFormatWideAtEveryCapacity) {
  const WCHAR* const format = QOR_W("a%sb%%c%sd%se%sf%sg%sh");  // eleven pieces
  const WCHAR* const v = QOR_W("vw");
  for (size_t capacity = 0; capacity < 30; ++capacity) {
    int length = 0;
    const platform::WideString got = Line(capacity, &length, format, v, v, v, nullptr, v, v);
    std::vector<WCHAR> expected(capacity + 1, 'X');
    EXPECT_EQ(FormatWide(capacity > 0 ? expected.data() : nullptr, capacity, format, v, v, v,
                         nullptr, v, v),
              length);
    if (capacity > 0) {
      EXPECT_EQ(got, platform::WideString(expected.data())) << capacity;
    }
  }
  int length = 0;
  EXPECT_EQ(Line(64, &length, QOR_W("%d"), 1), platform::WideString());
  EXPECT_EQ(length, -1);
}
