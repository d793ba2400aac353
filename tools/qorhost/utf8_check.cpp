/*
 * Walks the text one sequence at a time, letting the lead byte fix the length and the second
 * byte's range, and stops at the first sequence that fails.
 */
#include "tools/qorhost/utf8_check.h"

namespace qorhost {

size_t InvalidUtf8At(const std::string& text) {
  const size_t size = text.size();
  size_t at = 0;
  while (at < size) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong form
      if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // no overlong form
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      // Lands here for 0x80 to 0xC1 (stray continuation bytes, overlong two-byte leads) and 0xF5
      // upwards.
      return at;
    }
    // Keeps the loop below within the text: "a" then E2 82 gives 1 + 3 > 3, so 1 is returned.
    if (at + length > size) return at;
    for (size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text[at + i]);
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return at;
    }
    at += length;
  }
  return std::string::npos;
}

}  // namespace qorhost
