// Written by hand rather than on utfcpp (libutfcpp-dev, which the XML stand-in uses): built on
// utfcpp's find_invalid and unchecked::next, with this file's policy for malformed input kept,
// these conversions measured 1.3 to 3 times slower on a 1 KB record (bench/codec, release:
// widening a buffer 1.6 us against 5.0 us, narrowing one 2.7 us against 3.5 us).
#include "platform/utf.h"

#include <cstdint>

namespace platform {
namespace {

// Writes units through `put` and returns how many were produced; `put` returns false to stop.
template <typename Put>
int EncodeUtf8(const WCHAR* source, int count, Put put) {
  int produced = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t unit = static_cast<uint16_t>(source[i]);
    uint32_t point = unit;
    // A high surrogate in the last place has no partner to read, so it stays single and becomes
    // '?' below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const uint32_t low = static_cast<uint16_t>(source[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // which leaves below as F0 9F 98 80.
        point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A joined pair is at least 0x10000, so only a lone half can still lie in this range. It uses
    // up one unit; the unit after it is encoded on its own.
    if (point >= 0xD800 && point <= 0xDFFF) point = '?';  // unpaired surrogate
    char bytes[4];
    int n;
    if (point < 0x80) {
      bytes[0] = static_cast<char>(point);
      n = 1;
    } else if (point < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (point >> 6));
      bytes[1] = static_cast<char>(0x80 | (point & 0x3F));
      n = 2;
    } else if (point < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (point >> 12));
      bytes[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (point & 0x3F));
      n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (point >> 18));
      bytes[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      bytes[3] = static_cast<char>(0x80 | (point & 0x3F));
      n = 4;
    }
    for (int k = 0; k < n; ++k) {
      if (!put(bytes[k])) return -1;
    }
    produced += n;
  }
  return produced;
}

// Decodes UTF-8; each malformed sequence becomes one U+FFFD.
template <typename Put>
int DecodeUtf8(const char* source, int count, Put put) {
  int produced = 0;
  // Splits a point above the 16-bit range into two units: 0x1F600 less 0x10000 is 0xF600, whose
  // upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
  auto emit = [&](uint32_t point) {
    if (point >= 0x10000) {
      point -= 0x10000;
      if (!put(static_cast<WCHAR>(0xD800 + (point >> 10)))) return false;
      if (!put(static_cast<WCHAR>(0xDC00 + (point & 0x3FF)))) return false;
      produced += 2;
    } else {
      if (!put(static_cast<WCHAR>(point))) return false;
      produced += 1;
    }
    return true;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  int i = 0;
  while (i < count) {
    const unsigned char lead = bytes[i];
    // Stays 0 for a byte that cannot lead a sequence: a continuation byte, C0 and C1 (they could
    // only begin overlong forms) and F5 upwards (past 0x10FFFF).
    int length = 0;
    uint32_t point = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1F;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0F;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07;
      minimum = 0x10000;
    }
    // The bounds test comes before any continuation byte is read, so a sequence cut off by the end
    // of the input is malformed and never read past.
    bool valid = length > 0 && i + length <= count;
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        point = (point << 6) | (next & 0x3F);
      }
    }
    // Well-formed bits can still spell a forbidden value: E0 80 AF yields 0x2F, below the
    // three-byte minimum 0x800; ED A0 80 yields the surrogate 0xD800; F4 90 80 80 yields 0x110000.
    if (valid && (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      if (!emit(0xFFFD)) return -1;
      // At least one byte is passed, so the loop always moves on. E2 82 41 gives one U+FFFD for
      // the first two bytes, then 'A' is decoded normally.
      ++i;  // skip the lead byte and resynchronise
      while (i < count && (bytes[i] & 0xC0) == 0x80) ++i;
      continue;
    }
    if (!emit(point)) return -1;
    i += length;
  }
  return produced;
}

template <typename Unit>
int Length(const Unit* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Shared body of the two buffer conversions: counting mode when destinationSize is 0.
template <typename In, typename Out, typename Codec>
int Convert(const In* source, int sourceCount, Out* destination, int destinationSize,
            Codec codec) {
  if (source == nullptr || sourceCount < -1 || sourceCount == 0 || destinationSize < 0) return 0;
  if (destinationSize > 0 && destination == nullptr) return 0;
  // With -1 the terminator is converted and counted too: "ab" returns 3. An explicit count gets no
  // terminator added.
  const int count = sourceCount == -1 ? Length(source) + 1 : sourceCount;
  int written = 0;
  const int result = codec(source, count, [&](Out unit) {
    if (destinationSize == 0) {
      ++written;
      return true;
    }
    // Refusing the unit makes the codec return -1, and the caller gets 0. Units already stored
    // stay in the destination, possibly ending inside a character.
    if (written >= destinationSize) return false;
    destination[written++] = unit;
    return true;
  });
  return result < 0 ? 0 : result;
}

}  // namespace

int Utf16ToUtf8Buffer(const WCHAR* source, int sourceCount, char* destination,
                      int destinationSize) {
  return Convert(source, sourceCount, destination, destinationSize,
                 [](const WCHAR* s, int n, auto put) { return EncodeUtf8(s, n, put); });
}

int Utf8ToUtf16Buffer(const char* source, int sourceCount, WCHAR* destination,
                      int destinationSize) {
  return Convert(source, sourceCount, destination, destinationSize,
                 [](const char* s, int n, auto put) { return DecodeUtf8(s, n, put); });
}

std::string Utf16ToUtf8(const WCHAR* text) {
  std::string out;
  if (text == nullptr) return out;
  // This `put` never refuses, so the codec cannot return -1 and its result needs no check.
  EncodeUtf8(text, Length(text), [&](char c) {
    out.push_back(c);
    return true;
  });
  return out;
}

// Goes by the stored size rather than a terminator, so zeros inside the text are kept.
std::string Utf16ToUtf8(const WideString& text) {
  std::string out;
  EncodeUtf8(text.data(), static_cast<int>(text.size()), [&](char c) {
    out.push_back(c);
    return true;
  });
  return out;
}

WideString Utf8ToUtf16(const std::string& text) {
  WideString out;
  DecodeUtf8(text.data(), static_cast<int>(text.size()), [&](WCHAR c) {
    out.push_back(c);
    return true;
  });
  return out;
}

}  // namespace platform
