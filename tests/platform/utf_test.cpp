// The UTF-8/UTF-16 codec (platform/utf.h) on malformed input: an unpaired surrogate narrows to
// the default character '?', and each malformed UTF-8 sequence widens to one U+FFFD, the text
// around it kept. For every case the buffer forms count what they then write, refuse a buffer one
// unit short, and agree with the string forms.
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/wide.h"

namespace {

using platform::WideString;
using testsupport::Units;

// Both buffer calls on `source` (sourceCount as given, no terminator): the counted size and the
// written text, which must agree; a buffer one unit short gives 0.
template <typename In, typename Out, typename Convert>
std::basic_string<Out> CountThenWrite(const std::basic_string<In>& source, Convert convert) {
  const int count = static_cast<int>(source.size());
  const int counted = convert(source.data(), count, nullptr, 0);
  EXPECT_GT(counted, 0);
  EXPECT_EQ(convert(source.c_str(), -1, nullptr, 0), counted + 1) << "with the terminator";
  std::vector<Out> buffer(static_cast<size_t>(counted) + 1, Out('#'));
  EXPECT_EQ(convert(source.data(), count, buffer.data(), counted), counted);
  EXPECT_EQ(buffer[static_cast<size_t>(counted)], Out('#')) << "written past the given size";
  EXPECT_EQ(convert(source.data(), count, buffer.data(), counted - 1), 0);
  return std::basic_string<Out>(buffer.data(), static_cast<size_t>(counted));
}

std::string Narrowed(const WideString& wide) {
  return CountThenWrite<WCHAR, char>(wide, platform::Utf16ToUtf8Buffer);
}
WideString Widened(const std::string& utf8) {
  return CountThenWrite<char, WCHAR>(utf8, platform::Utf8ToUtf16Buffer);
}

struct NarrowCase {
  const char* name;
  WideString wide;
  std::string utf8;
};

void PrintTo(const NarrowCase& c, std::ostream* out) { *out << c.name; }

class NarrowMalformed : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowMalformed, GivesTheDefaultCharacterForAnUnpairedSurrogate) {
  const NarrowCase& c = GetParam();
  const WideString& wide = c.wide;
  EXPECT_EQ(Narrowed(wide), c.utf8);
  EXPECT_EQ(platform::Utf16ToUtf8(wide), c.utf8);
  EXPECT_EQ(platform::Utf16ToUtf8(wide.c_str()), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Utf, NarrowMalformed,
    testing::Values(NarrowCase{"pair", Units({'a', 0xD83D, 0xDE00, 'z'}), "a\xF0\x9F\x98\x80z"},
                    NarrowCase{"lone_lead", Units({'a', 0xD800, 'z'}), "a?z"},
                    NarrowCase{"lone_trail", Units({'a', 0xDC00, 'z'}), "a?z"},
                    NarrowCase{"reversed_pair", Units({'a', 0xDE00, 0xD83D, 'z'}), "a??z"},
                    NarrowCase{"lead_before_lead", Units({0xD800, 0xD83D, 0xDE00}),
                               "?\xF0\x9F\x98\x80"},
                    NarrowCase{"lead_at_end", Units({'a', 0xD83D}), "a?"},
                    NarrowCase{"trail_first", Units({0xDFFF, 0x4E2D}), "?\xE4\xB8\xAD"}),
    [](const testing::TestParamInfo<NarrowCase>& info) { return std::string(info.param.name); });

struct WidenCase {
  const char* name;
  std::string utf8;
  WideString wide;
};

void PrintTo(const WidenCase& c, std::ostream* out) { *out << c.name; }

class WidenMalformed : public testing::TestWithParam<WidenCase> {};

TEST_P(WidenMalformed, GivesOneReplacementPerMalformedSequence) {
  const WidenCase& c = GetParam();
  const WideString& expected = c.wide;
  EXPECT_EQ(Widened(c.utf8), expected);
  EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), expected);
}

constexpr uint16_t R = 0xFFFD;

// Each malformed sequence sits between 'a' and 'z' (neither a hex digit, so that the escapes
// end where they should).
INSTANTIATE_TEST_SUITE_P(
    Utf, WidenMalformed,
    testing::Values(WidenCase{"well_formed", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                              Units({'a', 0xE9, 0x4E2D, 0xD83D, 0xDE00})},
                    WidenCase{"overlong_two", "a\xC0\xAFz", Units({'a', R, 'z'})},
                    WidenCase{"overlong_three", "a\xE0\x80\xAFz", Units({'a', R, 'z'})},
                    WidenCase{"overlong_four", "a\xF0\x80\x80\xAFz", Units({'a', R, 'z'})},
                    WidenCase{"surrogate_lead", "a\xED\xA0\x80z", Units({'a', R, 'z'})},
                    WidenCase{"surrogate_trail", "a\xED\xBF\xBFz", Units({'a', R, 'z'})},
                    WidenCase{"beyond_10FFFF", "a\xF4\x90\x80\x80z", Units({'a', R, 'z'})},
                    WidenCase{"lead_beyond_F4", "a\xF5\x80\x80\x80z", Units({'a', R, 'z'})},
                    WidenCase{"truncated_before_ascii", "a\xE4\xB8z", Units({'a', R, 'z'})},
                    WidenCase{"truncated_before_lead", "a\xF0\x9F\x98\xE4\xB8\xAD",
                              Units({'a', R, 0x4E2D})},
                    WidenCase{"truncated_at_end", "a\xF0\x9F\x98", Units({'a', R})},
                    WidenCase{"stray_continuation", "a\x80z", Units({'a', R, 'z'})},
                    // A run of continuation bytes is one malformed sequence: the resynchronisation
                    // skips to the next byte that can begin a character.
                    WidenCase{"stray_continuations", "a\x80\xBF\x80z", Units({'a', R, 'z'})},
                    WidenCase{"invalid_lead", "a\xFF\xFEz", Units({'a', R, R, 'z'})}),
    [](const testing::TestParamInfo<WidenCase>& info) { return std::string(info.param.name); });

}  // namespace
