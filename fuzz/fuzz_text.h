// How a fuzzer input becomes a record text: a zero-terminated string of UTF-16 units, as the
// module and the XML library receive it.
//
// The first byte picks the reading of the rest. Even: little-endian pairs of bytes, one unit
// each, so that every unit (surrogates and the CJK range included) can be reached. Odd: one unit
// per byte, so that the dictionary's ASCII tokens land whole wherever libFuzzer inserts them. A
// zero unit ends the text, as it ends it for any caller; an odd last byte of the pair reading is
// dropped. Used by xml_parse_fuzzer and delivery_fuzzer; pure, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/utf.h"

namespace qorfuzz {

inline platform::WideString RecordText(const uint8_t* data, size_t size) {
  platform::WideString text;
  if (size == 0) return text;
  const bool pairs = (data[0] & 1) == 0;
  const uint8_t* at = data + 1;
  const uint8_t* end = data + size;
  while (at < end) {
    WCHAR unit;
    if (pairs) {
      if (end - at < 2) break;
      unit = static_cast<WCHAR>(at[0] | (at[1] << 8));
      at += 2;
    } else {
      unit = static_cast<WCHAR>(*at++);
    }
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace qorfuzz
