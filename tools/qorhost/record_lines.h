// Splitting an input stream into record lines: one record a line, a UTF-8 byte order mark at its
// start and a trailing carriage return dropped, empty lines skipped, and no line longer than
// kMaxLineBytes (an input without line ends, such as /dev/zero, ends with an error instead of
// filling the memory). Each record comes with its line number, for messages of the form "FILE:LINE:
// what (record N)". Used by `run` (live feeds) and `enqueue`.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace qorhost {

// The one bound on a line's length, line end excluded.
constexpr size_t kMaxLineBytes = 1 << 20;

struct RecordLine {
  std::string text;
  size_t line = 0;    // counted from 1, empty lines included
  size_t record = 0;  // counted from 1, empty lines skipped
};

enum class LinesEnd { Ended, Stopped, TooLong };

// Calls `take(const RecordLine&)` for every record line of `in` until the stream ends, `take`
// returns false (Stopped) or a line exceeds kMaxLineBytes (TooLong; `*tooLongLine` is its number
// and the rest of the input is not read).
template <typename Take>
LinesEnd ForEachRecordLine(std::istream& in, Take take, size_t* tooLongLine) {
  std::streambuf* const buffer = in.rdbuf();
  RecordLine current;
  if (buffer == nullptr) return LinesEnd::Ended;
  for (;;) {
    current.text.clear();
    bool any = false;
    int c;
    while ((c = buffer->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
      any = true;
      if (current.text.size() == kMaxLineBytes) {
        *tooLongLine = current.line + 1;
        return LinesEnd::TooLong;
      }
      current.text.push_back(static_cast<char>(c));
    }
    if (c == std::char_traits<char>::eof() && !any) return LinesEnd::Ended;
    ++current.line;
    // A UTF-8 byte order mark at the start of the input is no part of its first record.
    if (current.line == 1 && current.text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      current.text.erase(0, 3);
    }
    if (!current.text.empty() && current.text.back() == '\r') current.text.pop_back();
    if (!current.text.empty()) {
      ++current.record;
      if (!take(static_cast<const RecordLine&>(current))) return LinesEnd::Stopped;
    }
    if (c == std::char_traits<char>::eof()) return LinesEnd::Ended;
  }
}

// "FILE:LINE: " for messages; FILE is "standard input" for "-".
inline std::string Where(const std::string& file, size_t line) {
  return (file == "-" ? std::string("standard input") : file) + ":" + std::to_string(line) + ": ";
}

// The message of a line that exceeds the bound.
inline std::string TooLongText() {
  return "a line longer than " + std::to_string(kMaxLineBytes) +
         " bytes; the rest of this input is not read";
}

}  // namespace qorhost
