// The tool's standard output: either human-readable lines or one JSON object a line (--json).
//
// Lines come from the main thread and from the module's delivering threads at once, so every
// write takes one lock and is flushed at once (a reader of a pipe sees each line as it happens).
// Problems and notes go to standard error through Problem(), also under the lock.
//
// When a write to standard output fails (its reader has gone, as with `qorhost demo | head -2`),
// the output is closed: later lines are dropped, and the hook set by OnClosed is called once, on
// the writing thread, so that the command can end in order.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "tools/qorhost/json_line.h"

namespace qorhost {

class Output {
 public:
  using ClosedHook = void (*)(void* context);

  explicit Output(bool json) : json_(json) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Json() const { return json_; }
  // Writes `human` or the object `json`, as the mode says, and a line end.
  void Line(const std::string& human, const JsonLine& json);
  // As Line; once standard output is closed, writes `human` to standard error instead (a
  // command's last words, such as its summary).
  void Final(const std::string& human, const JsonLine& json);
  // Writes "qorhost: <text>" to standard error.
  void Problem(const std::string& text);
  // Writes `text` to standard error as it stands, without a line end (progress on a terminal).
  void Raw(const std::string& text);
  // Progress for people: on a terminal (SetProgressTerminal(true)), one line on standard error
  // rewritten in place by each call, and cleared before any other line is written; elsewhere
  // (a pipe, a file) nothing. EndProgress clears it.
  void SetProgressTerminal(bool terminal) { progressTerminal_ = terminal; }
  void Progress(const std::string& text);
  void EndProgress();

  // `hook(context)` is called once when a write to standard output first fails.
  void OnClosed(ClosedHook hook, void* context);
  bool Closed();

 private:
  bool WriteLocked(const std::string& text);  // false once standard output is closed
  void ClearProgressLocked();

  const bool json_;
  std::mutex lock_;  // guards both streams and the fields below
  bool closed_ = false;
  ClosedHook hook_ = nullptr;
  void* hookContext_ = nullptr;
  bool progressTerminal_ = false;
  size_t progressShown_ = 0;  // the length of the progress line on the terminal, 0: none
};

// The local wall-clock time `at`: "12:34:56.789" (human) or RFC 3339 with the local offset,
// "2024-05-01T12:34:56.789+02:00" (iso).
std::string TimeText(bool iso, std::chrono::system_clock::time_point at);
inline std::string TimeText(bool iso) { return TimeText(iso, std::chrono::system_clock::now()); }

}  // namespace qorhost
