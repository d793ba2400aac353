#include "platform/wide_format.h"

#include <cstring>

namespace platform {

size_t WideLength(const WCHAR* text) {
  // Unit by unit, and never a unit past the terminator: each unit is read only once every unit
  // before it is known to be non-zero. Eight tests to a round keep the loop's own jump and count
  // out of the way, which about halves the time of a long scan against a plain loop.
  const WCHAR* p = text;
  for (;; p += 8) {
    if (p[0] == 0) return static_cast<size_t>(p - text);
    if (p[1] == 0) return static_cast<size_t>(p - text) + 1;
    if (p[2] == 0) return static_cast<size_t>(p - text) + 2;
    if (p[3] == 0) return static_cast<size_t>(p - text) + 3;
    if (p[4] == 0) return static_cast<size_t>(p - text) + 4;
    if (p[5] == 0) return static_cast<size_t>(p - text) + 5;
    if (p[6] == 0) return static_cast<size_t>(p - text) + 6;
    if (p[7] == 0) return static_cast<size_t>(p - text) + 7;
  }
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

namespace {

const WCHAR kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
const WCHAR kPercent[] = {'%'};

// Walks `format`, handing each piece of the line (a run of the format, a value) to `piece`.
// False when the format cannot be applied.
template <typename Piece>
bool ForEachPiece(const WCHAR* format, va_list args, Piece&& piece) {
  if (format == nullptr) return false;
  const WCHAR* p = format;
  while (*p != 0) {
    const WCHAR* run = p;
    while (*p != 0 && *p != '%') ++p;
    if (p != run) piece(run, static_cast<size_t>(p - run));
    if (*p == 0) break;
    ++p;  // past the '%'
    if (*p == '%') {
      piece(kPercent, 1);
    } else if (*p == 's') {
      const WCHAR* value = va_arg(args, const WCHAR*);
      if (value == nullptr) value = kNull;
      piece(value, WideLength(value));
    } else {
      return false;
    }
    ++p;
  }
  return true;
}

int Result(size_t length) {
  return length > static_cast<size_t>(0x7FFFFFFF) ? -1 : static_cast<int>(length);
}

}  // namespace

int FormatWideV(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args) {
  LineWriter line(buffer, capacity);
  if (!ForEachPiece(format, args,
                    [&](const WCHAR* units, size_t count) { line.Append(units, count); })) {
    return -1;
  }
  return Result(line.Finish());
}

WideLine::WideLine(const WCHAR* format, va_list args) {
  size_t length = 0;
  if (ForEachPiece(format, args, [&](const WCHAR* units, size_t count) {
        Add(units, count);
        length += count;
      })) {
    length_ = Result(length);
  }
}

void WideLine::Add(const WCHAR* units, size_t count) {
  if (inlineCount_ < kInline) {
    inline_[inlineCount_++] = {units, count};
  } else {
    more_.push_back({units, count});
  }
}

int WideLine::WriteTo(WCHAR* buffer, size_t capacity) const {
  LineWriter line(buffer, capacity);
  for (size_t i = 0; i < inlineCount_; ++i) line.Append(inline_[i].units, inline_[i].count);
  for (const Piece& piece : more_) line.Append(piece.units, piece.count);
  line.Finish();
  return length_;
}

}  // namespace platform
