#include "platform/wide_format.h"

#include <cstdint>
#include <cstring>

namespace platform {

// The length scan of every formatted value, so the one hot loop of DebugPrintW: a record is
// scanned twice per debug line (count, then format). After the units up to the first 16-byte
// boundary it reads aligned 16-byte blocks as two 8-byte words, eight units at a time, and stops
// at the block that holds the terminator. An aligned block never crosses a page, so the scan
// never faults; it may read the bytes after the terminator within that last block, which is why
// the sanitizers (that would see a read past the object) are told to leave this function alone.
__attribute__((no_sanitize("address", "thread"))) size_t WideLength(const WCHAR* text) {
  typedef uint64_t __attribute__((may_alias)) Word;
  constexpr uintptr_t kBlock = 2 * sizeof(Word);
  const WCHAR* p = text;
  while (reinterpret_cast<uintptr_t>(p) % kBlock != 0) {
    if (*p == 0) return static_cast<size_t>(p - text);
    ++p;
  }
  constexpr uint64_t kLow = 0x0001000100010001ull;
  constexpr uint64_t kHigh = 0x8000800080008000ull;
  for (;;) {
    const uint64_t first = reinterpret_cast<const Word*>(p)[0];
    const uint64_t second = reinterpret_cast<const Word*>(p)[1];
    // Non-zero exactly when one of the 16-bit lanes of a word is zero.
    if ((((first - kLow) & ~first) | ((second - kLow) & ~second)) & kHigh) break;
    p += kBlock / sizeof(WCHAR);
  }
  while (*p != 0) ++p;
  return static_cast<size_t>(p - text);
}

namespace {

// The formatted line so far: its whole length, and what of it fits in the buffer. Runs of units
// are copied whole, so a long value costs one scan for its length and one block copy.
class LineWriter {
 public:
  LineWriter(WCHAR* buffer, size_t capacity)
      : buffer_(capacity > 0 ? buffer : nullptr), room_(buffer_ != nullptr ? capacity - 1 : 0) {}

  void Append(const WCHAR* units, size_t count) {
    if (buffer_ != nullptr && length_ < room_) {
      const size_t fits = count < room_ - length_ ? count : room_ - length_;
      std::memcpy(buffer_ + length_, units, fits * sizeof(WCHAR));
    }
    length_ += count;
  }

  // Writes the terminator after what fitted; returns the whole length.
  size_t Finish() {
    if (buffer_ != nullptr) buffer_[length_ < room_ ? length_ : room_] = 0;
    return length_;
  }

 private:
  WCHAR* buffer_;
  size_t room_;  // units the line may fill, the terminator's place excluded
  size_t length_ = 0;
};

}  // namespace

int FormatWideV(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args) {
  if (format == nullptr) return -1;
  static const WCHAR kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  static const WCHAR kPercent[] = {'%'};
  LineWriter line(buffer, capacity);
  const WCHAR* p = format;
  while (*p != 0) {
    const WCHAR* run = p;
    while (*p != 0 && *p != '%') ++p;
    line.Append(run, static_cast<size_t>(p - run));
    if (*p == 0) break;
    ++p;  // past the '%'
    if (*p == '%') {
      line.Append(kPercent, 1);
    } else if (*p == 's') {
      const WCHAR* value = va_arg(args, const WCHAR*);
      if (value == nullptr) value = kNull;
      line.Append(value, WideLength(value));
    } else {
      return -1;
    }
    ++p;
  }
  const size_t length = line.Finish();
  if (length > static_cast<size_t>(0x7FFFFFFF)) return -1;
  return static_cast<int>(length);
}

int FormatWide(WCHAR* buffer, size_t capacity, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatWideV(buffer, capacity, format, args);
  va_end(args);
  return result;
}

}  // namespace platform
