#include "standins/xml/strict_utf8.h"

#include <cstdint>
#include <cstring>

namespace qorxml {

int EncodeCharacter(const WCHAR** cursor, char* out) {
  const WCHAR* at = *cursor;
  uint32_t point = static_cast<uint16_t>(at[0]);
  int units = 1;
  if (point >= 0xD800 && point <= 0xDBFF) {
    const uint32_t low = static_cast<uint16_t>(at[1]);  // the terminator, at worst
    if (low < 0xDC00 || low > 0xDFFF) return -1;
    point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
    units = 2;
  } else if (point >= 0xDC00 && point <= 0xDFFF) {
    return -1;
  }
  int length;
  if (point < 0x80) {
    out[0] = static_cast<char>(point);
    length = 1;
  } else if (point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (point >> 6));
    out[1] = static_cast<char>(0x80 | (point & 0x3F));
    length = 2;
  } else if (point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (point >> 12));
    out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (point & 0x3F));
    length = 3;
  } else {
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    length = 4;
  }
  *cursor = at + units;
  return length;
}

int EncodeChunk(const WCHAR** cursor, const WCHAR* end, char* out, int capacity) {
  // Runs of ASCII, the common case, go a block at a time: one test for the block, then a copy
  // that the compiler turns into vector instructions.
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
    const uint16_t unit = static_cast<uint16_t>(*at);
    if (unit < 0x80) {
      out[written++] = static_cast<char>(unit);
      ++at;
      continue;
    }
    const int length = EncodeCharacter(&at, out + written);
    if (length < 0) return -1;
    written += length;
  }
  *cursor = at;
  return written;
}

bool EqualsUtf8(const WCHAR* wide, const std::string& utf8) {
  const char* expected = utf8.data();
  const size_t size = utf8.size();
  size_t offset = 0;
  while (*wide != 0) {
    char bytes[kMaxUtf8Bytes];
    const int length = EncodeCharacter(&wide, bytes);
    if (length < 0 || size - offset < static_cast<size_t>(length)) return false;
    if (std::memcmp(expected + offset, bytes, static_cast<size_t>(length)) != 0) return false;
    offset += static_cast<size_t>(length);
  }
  return offset == size;
}

}  // namespace qorxml
