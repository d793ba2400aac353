// What is not ASCII is encoded by utfcpp's checked conversion (Debian's libutfcpp-dev), which
// refuses an unpaired surrogate; runs of ASCII are copied here a block at a time. Measured on a
// 1 KB record (bench/codec, release): utfcpp alone took 0.7 us for an ASCII record against the
// block copy's 0.2 us, which made a live delivery about 20 % slower (bench/delivery); for a
// record with Chinese text it took 0.7 us against 1.4 us for the hand-written encoder it
// replaced. Both together keep the ASCII figure and the Chinese one.
#include "standins/xml/strict_utf8.h"

#include <utf8cpp/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace qorxml {
namespace {

bool IsLead(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Encodes [begin, end) into `out`; the byte count, or -1 for an unpaired surrogate.
int Encode(const WCHAR* begin, const WCHAR* end, char* out) {
  try {
    return static_cast<int>(utf8::utf16to8(begin, end, out) - out);
  } catch (const utf8::exception&) {
    return -1;
  }
}

}  // namespace

int EncodeChunk(const WCHAR** cursor, const WCHAR* end, char* out, int capacity) {
  // Runs of ASCII, the common case, go a block at a time: one test for the block, then a copy
  // that the compiler turns into vector instructions. Anything else goes to utfcpp a block at a
  // time: a unit takes at most 3 bytes and a surrogate pair 4 for its two units, so n units, with
  // the partner of a lead surrogate at their end taken in, take at most 3n + 1 bytes.
  constexpr int kBlock = 16;
  const WCHAR* at = *cursor;
  int written = 0;
  while (at < end && written + kMaxUtf8Bytes <= capacity) {
    if (end - at >= kBlock && written + kBlock <= capacity) {
      uint16_t any = 0;
      for (int k = 0; k < kBlock; ++k) any |= static_cast<uint16_t>(at[k]);
      if (any < 0x80) {
        for (int k = 0; k < kBlock; ++k) out[written + k] = static_cast<char>(at[k]);
        written += kBlock;
        at += kBlock;
        continue;
      }
    }
    const ptrdiff_t units = std::min<ptrdiff_t>({end - at, kBlock, (capacity - written - 1) / 3});
    const WCHAR* stop = at + units;
    if (stop != end && IsLead(static_cast<uint16_t>(stop[-1]))) ++stop;
    const int length = Encode(at, stop, out + written);
    if (length < 0) return -1;
    written += length;
    at = stop;
  }
  *cursor = at;
  return written;
}

bool EqualsUtf8(const WCHAR* wide, const std::string& utf8) {
  std::string encoded;
  try {
    utf8::utf16to8(wide, wide + std::char_traits<WCHAR>::length(wide), std::back_inserter(encoded));
  } catch (const utf8::exception&) {
    return false;
  }
  return encoded == utf8;
}

}  // namespace qorxml
