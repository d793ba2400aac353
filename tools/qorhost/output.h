// The tool's standard output: either human-readable lines or one JSON object a line (--json).
//
// Lines come from the main thread and from the module's delivering threads at once, so every
// write takes one lock and is flushed at once (a reader of a pipe sees each line as it happens).
// Problems go to standard error through Problem(), also under the lock.
#pragma once

#include <mutex>
#include <string>

#include "tools/qorhost/json_line.h"

namespace qorhost {

class Output {
 public:
  explicit Output(bool json) : json_(json) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Json() const { return json_; }
  // Writes `human` or the object `json`, as the mode says, and a line end.
  void Line(const std::string& human, const JsonLine& json);
  // Writes "qorhost: <text>" to standard error.
  void Problem(const std::string& text);

 private:
  const bool json_;
  std::mutex lock_;  // guards both streams
};

// The local wall-clock time of now: "12:34:56.789" (human) or "2024-05-01T12:34:56.789" (iso).
std::string TimeText(bool iso);

}  // namespace qorhost
