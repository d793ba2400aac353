// qorhost's UTF-8 check, in process: the well-formed forms at the edges of each length pass; an
// overlong form, a surrogate, a value above U+10FFFF, a lead that begins nothing, a sequence cut
// short and a stray continuation byte are each found at the offset of the sequence's first byte.
#include "tools/qorhost/utf8_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t kWellFormed = std::string::npos;

TEST(QorhostUtf8Check, FindsTheFirstByteOfTheFirstIllFormedSequence) {
  const struct {
    std::string text;
    size_t invalidAt;
  } cases[] = {
      // Well-formed, at the edges of each length.
      {"", kWellFormed},
      {"plain ascii", kWellFormed},
      {"\x7F", kWellFormed},              // U+007F
      {"\xC2\x80", kWellFormed},          // U+0080
      {"\xDF\xBF", kWellFormed},          // U+07FF
      {"\xE0\xA0\x80", kWellFormed},      // U+0800
      {"\xED\x9F\xBF", kWellFormed},      // U+D7FF
      {"\xEE\x80\x80", kWellFormed},      // U+E000
      {"\xEF\xBF\xBF", kWellFormed},      // U+FFFF
      {"\xF0\x90\x80\x80", kWellFormed},  // U+10000
      {"\xF4\x8F\xBF\xBF", kWellFormed},  // U+10FFFF
      {"a\xC3\xA9z\xE4\xB8\xAD", kWellFormed},
      // Overlong forms.
      {"\xC0\x80", 0},
      {"\xC1\xBF", 0},
      {"\xE0\x80\x80", 0},
      {"\xE0\x9F\xBF", 0},
      {"\xF0\x80\x80\x80", 0},
      {"\xF0\x8F\xBF\xBF", 0},
      // Surrogates.
      {"\xED\xA0\x80", 0},
      {"\xED\xBF\xBF", 0},
      // Above U+10FFFF, and leads that begin no sequence.
      {"\xF4\x90\x80\x80", 0},
      {"\xF5\x80\x80\x80", 0},
      {"\xF7\xBF\xBF\xBF", 0},
      {"\xF8\x88\x80\x80\x80", 0},
      {"\xFC\x84\x80\x80\x80\x80", 0},
      {"\xFE", 0},
      {"\xFF", 0},
      // Cut short: at the end of the text, or before a byte that continues nothing.
      {"\xC3", 0},
      {"\xE4\xB8", 0},
      {"\xF0\x9F\x98", 0},
      {"ok\xE4\xB8", 2},
      {"\xC3 ", 0},
      {"\xE4\xB8z", 0},
      {"\xF0\x9F\x98\xC3\xA9", 0},
      // Stray continuation bytes.
      {"\x80", 0},
      {"\xBF", 0},
      {"\xC3\xA9\x80", 2},
      {"\xE4\xB8\xAD\xAD", 3},
      // The offset counts the well-formed text before the fault, whatever its lengths.
      {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xED\xA0\x80", 10},
      {"\xEF\xBF\xBF\xC0\xAF", 3},
  };
  for (const auto& c : cases) {
    std::string bytes;
    for (const unsigned char byte : c.text) bytes += " " + std::to_string(byte);
    EXPECT_EQ(qorhost::InvalidUtf8At(c.text), c.invalidAt) << "bytes:" << bytes;
  }
}

}  // namespace
