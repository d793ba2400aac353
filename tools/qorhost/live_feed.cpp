#include "tools/qorhost/live_feed.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/qorhost/host_session.h"
#include "tools/qorhost/record_check.h"
#include "tools/qorhost/record_lines.h"
#include "tools/qorhost/utf8_check.h"

namespace qorhost {

const char* ReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::EndOfInput:
      return "end of input";
    case StopReason::WaitOver:
      return "the --wait time";
    case StopReason::Idle:
      return "nothing left queued";
    case StopReason::Interrupt:
      return "interrupt";
    case StopReason::Terminate:
      return "termination request";
    case StopReason::Hangup:
      return "hangup";
    case StopReason::OutputClosed:
      return "standard output closed";
    default:
      return "stop";
  }
}

void StopState::Request(StopReason why) {
  StopReason none = StopReason::None;
  reason.compare_exchange_strong(none, why);
  stop.Set();
}

void StopState::Close() {
  std::lock_guard<std::mutex> hold(feedLock);
  closed = true;
}

void OnInterrupt(hostkit::InterruptKind kind, void* context) {
  static_cast<StopState*>(context)->Request(
      kind == hostkit::InterruptKind::Terminate ? StopReason::Terminate
      : kind == hostkit::InterruptKind::Hangup  ? StopReason::Hangup
                                                : StopReason::Interrupt);
}

void OnOutputClosed(void* context) {
  static_cast<StopState*>(context)->Request(StopReason::OutputClosed);
}

namespace {

// Why the module drops the live record `record` (it reads it as the handlers' type filter does);
// empty when some handler of `types` takes it.
std::string DropReason(const platform::WideString& record,
                       const std::set<platform::WideString>& types) {
  const RecordCheck check = CheckRecord(record);
  if (!check.isXml) return "not XML";
  if (!check.hasType) return "no Type item, so no handler takes it";
  if (types.count(check.type) == 0) {
    return "Type \"" + platform::Utf16ToUtf8(check.type) + "\", which no registered handler takes";
  }
  return std::string();
}

}  // namespace

void Feed(std::shared_ptr<StopState> state, std::vector<std::string> files, bool raw, Output* out) {
  std::string source;
  // Every problem names the line: "FILE:LINE: what (record N); what became of it".
  const auto problem = [&](size_t line, const std::string& what) {
    std::lock_guard<std::mutex> hold(state->feedLock);
    if (!state->closed) out->Problem(Where(source, line) + what);
  };
  const auto publish = [&](const RecordLine& line) {
    const std::string number = " (record " + std::to_string(line.record) + ")";
    const size_t invalid = raw ? std::string::npos : InvalidUtf8At(line.text);
    if (invalid != std::string::npos) {
      state->refused.fetch_add(1);
      problem(line.line, "not UTF-8 (byte " + std::to_string(invalid + 1) + ")" + number +
                             "; refused (--raw sends it with U+FFFD in its place)");
      return true;
    }
    const platform::WideString record = platform::Utf8ToUtf16(line.text);
    std::lock_guard<std::mutex> hold(state->feedLock);
    if (state->closed) return false;
    // The module drops what it cannot read or what no handler takes: say so, or it would go
    // without a word. (Under the lock: once the feed is closed, the XML library may be gone.)
    const std::string why = DropReason(record, state->types);
    if (!why.empty()) {
      state->dropped.fetch_add(1);
      out->Problem(Where(source, line.line) + why + number + "; dropped");
    }
    state->published.fetch_add(1);
    if (HostSession::Publish(record) == 0) {
      out->Problem("a live record went to nobody: the module has no live subscription");
    }
    return true;
  };
  if (files.empty()) files.push_back("-");
  for (const std::string& file : files) {
    source = file;
    std::ifstream stream;
    if (file != "-") {
      stream.open(std::filesystem::u8path(file), std::ios::binary);
      if (!stream) {
        std::lock_guard<std::mutex> hold(state->feedLock);
        if (state->closed) return;
        out->Problem(file + ": cannot read it");
        state->cutOff.fetch_add(1);
        continue;
      }
    }
    size_t tooLong = 0;
    const LinesEnd end = ForEachRecordLine(file == "-" ? std::cin : stream, publish, &tooLong);
    if (end == LinesEnd::Stopped) return;
    if (end == LinesEnd::TooLong) {
      state->refused.fetch_add(1);
      state->cutOff.fetch_add(1);
      problem(tooLong, TooLongText());
    }
  }
  state->inputEnded.store(true);
}

}  // namespace qorhost
