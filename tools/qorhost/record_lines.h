// Splitting an input stream into record lines: one record a line, a trailing carriage return
// dropped, empty lines skipped. Used by `run` (live feeds) and `enqueue`.
#pragma once

#include <istream>
#include <string>

namespace qorhost {

// Calls `take(line)` for every record line of `in` until the stream ends or `take` returns
// false. Returns false when `take` stopped it.
template <typename Take>
bool ForEachRecordLine(std::istream& in, Take take) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!take(line)) return false;
  }
  return true;
}

}  // namespace qorhost
