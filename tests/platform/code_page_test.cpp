// Code-page conversions of the kernel contract (CP_ACP, flags 0), checked byte by byte against
// the ANSI code page in force: UTF-8 on Linux, and under Wine whatever the locale makes it (936
// under zh_CN.UTF-8). Cases whose texts the code page cannot hold are skipped, not failed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostkit/environment.h"
#include "hostkit/system_text.h"
#include "platform/kernel.h"
#include "tests/support/wide.h"

namespace {

using platform::WideString;
using testsupport::W;

std::string Narrow(const WideString& text) {
  const int size = platform::WideToAnsi(text.c_str(), -1, nullptr, 0);
  if (size <= 0) return "<failed>";
  std::string out(static_cast<size_t>(size), '\0');
  EXPECT_EQ(platform::WideToAnsi(text.c_str(), -1, &out[0], size), size);
  out.pop_back();  // the terminator
  return out;
}

WideString Widen(const std::string& text) {
  const int size = platform::AnsiToWide(text.c_str(), -1, nullptr, 0);
  if (size <= 0) return W("<failed>");
  WideString out(static_cast<size_t>(size), 0);
  EXPECT_EQ(platform::AnsiToWide(text.c_str(), -1, &out[0], size), size);
  out.pop_back();
  return out;
}

struct Case {
  const char* name;
  const char* utf8;   // the wide text, written in UTF-8
  uint32_t codePage;  // the ANSI code page whose bytes follow
  std::string bytes;  // the text in that code page
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name << " in " << c.codePage; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"ascii", "Type=LoginAudit <x/>", 0, "Type=LoginAudit <x/>"},
      {"chinese", "安全控制", 65001, "\xE5\xAE\x89\xE5\x85\xA8\xE6\x8E\xA7\xE5\x88\xB6"},
      {"chinese", "安全控制", 936, "\xB0\xB2\xC8\xAB\xBF\xD8\xD6\xC6"},
      {"mixed", "<Type>审计</Type>", 65001, "<Type>\xE5\xAE\xA1\xE8\xAE\xA1</Type>"},
      {"mixed", "<Type>审计</Type>", 936, "<Type>\xC9\xF3\xBC\xC6</Type>"},
      {"surrogate pair", "a\xF0\x9F\x98\x80z", 65001, "a\xF0\x9F\x98\x80z"},
  };
  return cases;
}

class CodePage : public testing::TestWithParam<Case> {};

TEST_P(CodePage, RoundTripsByteForByte) {
  const Case& c = GetParam();
  if (c.codePage != 0 && c.codePage != hostkit::AnsiCodePage()) {
    GTEST_SKIP() << "case for code page " << c.codePage << ", the ANSI code page is "
                 << hostkit::AnsiCodePage();
  }
  EXPECT_EQ(Narrow(W(c.utf8)), c.bytes);
  EXPECT_EQ(Widen(c.bytes), W(c.utf8));
}

INSTANTIATE_TEST_SUITE_P(Texts, CodePage, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name + "_" + std::to_string(info.param.codePage);
                         });

// Under code page 936 a character outside it becomes the default character; each of the pair's
// halves may be replaced on its own, so only "nothing but question marks" is fixed.
TEST(CodePageDefaultCharacter, ReplacesWhatTheCodePageCannotHold) {
  if (hostkit::AnsiCodePage() != 936) GTEST_SKIP() << "for code page 936";
  const std::string narrow = Narrow(W("\xF0\x9F\x98\x80"));
  ASSERT_FALSE(narrow.empty());
  EXPECT_EQ(narrow.find_first_not_of('?'), std::string::npos) << narrow;
}

TEST(CodePageSizes, SizeQueryCountsTheTerminator) {
  const WideString wide = W("abc");
  EXPECT_EQ(platform::WideToAnsi(wide.c_str(), -1, nullptr, 0), 4);
  EXPECT_EQ(platform::WideToAnsi(wide.c_str(), 3, nullptr, 0), 3);
  EXPECT_EQ(platform::AnsiToWide("abc", -1, nullptr, 0), 4);
  EXPECT_EQ(platform::AnsiToWide("abc", 3, nullptr, 0), 3);
}

TEST(CodePageSizes, BufferTooSmallGivesZero) {
  const WideString wide = W("abcdef");
  char narrow[4] = {};
  EXPECT_EQ(platform::WideToAnsi(wide.c_str(), -1, narrow, sizeof narrow), 0);
  WCHAR widened[4] = {};
  EXPECT_EQ(platform::AnsiToWide("abcdef", -1, widened, 4), 0);
}

TEST(CodePageSizes, ExactBufferIsEnough) {
  const WideString wide = W("abc");
  char narrow[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(platform::WideToAnsi(wide.c_str(), -1, narrow, 4), 4);
  EXPECT_STREQ(narrow, "abc");
  WCHAR widened[4] = {};
  EXPECT_EQ(platform::AnsiToWide("abc", -1, widened, 4), 4);
  EXPECT_EQ(WideString(widened), wide);
}

TEST(CodePageSizes, EmptySourceCountFails) {
  const WideString wide = W("abc");
  char narrow[4] = {};
  EXPECT_EQ(platform::WideToAnsi(wide.c_str(), 0, narrow, 4), 0);
  WCHAR widened[4] = {};
  EXPECT_EQ(platform::AnsiToWide("abc", 0, widened, 4), 0);
}

// The test runner sets QOR_EXPECT_ACP when it runs a suite under a locale whose code page it
// knows (scripts/test-win32.sh: 936 under zh_CN.UTF-8), so that a silent fallback to another
// code page, which would skip the cases above, fails here.
TEST(CodePageInForce, IsTheOneTheRunnerAskedFor) {
  const std::string expected = hostkit::GetEnv("QOR_EXPECT_ACP");
  if (expected.empty()) GTEST_SKIP() << "the ANSI code page is " << hostkit::AnsiCodePage();
  EXPECT_EQ(std::to_string(hostkit::AnsiCodePage()), expected);
}

}  // namespace
