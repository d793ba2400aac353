/*
 * Runs a child process whose two output streams are drained by one thread each. Collect cuts the
 * output into lines for ReadLine and gathers the error text whole; Finish waits for the child,
 * joins both threads and hands over what is left.
 */
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace testsupport {

std::vector<std::string> ProcessResult::OutLines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

RunningProcess::RunningProcess(const std::vector<std::string>& commandLine,
                               const hostkit::ChildProcess::Environment& environment) {
  std::string error;
  if (!child_.Start(commandLine, environment, &error)) {
    ADD_FAILURE() << "cannot start " << commandLine.front() << ": " << error;
    // No reader thread will report an end, so it is set here; otherwise ReadLine would wait
    // forever.
    outEnded_ = true;
    return;
  }
  outReader_ = std::thread(&RunningProcess::Collect, this, true);
  errReader_ = std::thread(&RunningProcess::Collect, this, false);
}

RunningProcess::~RunningProcess() {
  // Finish joins the threads, so a joinable one means the child was not waited for.
  if (outReader_.joinable()) {
    child_.Kill();
    Finish();
  }
}

void RunningProcess::Collect(bool output) {
  char buffer[4096];
  for (;;) {
    const long n =
        output ? child_.ReadOutput(buffer, sizeof buffer) : child_.ReadError(buffer, sizeof buffer);
    // Taken only after the blocking read, so ReadLine can fetch lines while the child is silent.
    std::lock_guard<std::mutex> hold(lock_);
    if (n <= 0) {
      if (output) {
        // A last line without a line end is still delivered.
        if (!partial_.empty()) lines_.push_back(partial_);
        partial_.clear();
        outEnded_ = true;
        changed_.notify_all();
      }
      return;
    }
    if (!output) {
      err_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    partial_.append(buffer, static_cast<size_t>(n));
    size_t end;
    // "ab\r\ncd" yields "ab" and leaves "cd" for the next read to complete.
    while ((end = partial_.find('\n')) != std::string::npos) {
      // "\r\n" is the line end of a Windows program's text output.
      lines_.push_back(partial_.substr(0, end > 0 && partial_[end - 1] == '\r' ? end - 1 : end));
      partial_.erase(0, end + 1);
    }
    changed_.notify_all();
  }
}

bool RunningProcess::ReadLine(std::string* line) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return !lines_.empty() || outEnded_; });
  if (lines_.empty()) return false;
  *line = lines_.front();
  lines_.pop_front();
  return true;
}

bool RunningProcess::ReadUntil(const std::string& text, std::string* line) {
  std::string current;
  while (ReadLine(&current)) {
    if (current.find(text) != std::string::npos) {
      if (line != nullptr) *line = current;
      return true;
    }
  }
  return false;
}

ProcessResult RunningProcess::Finish() {
  ProcessResult result;
  result.status = child_.Wait();
  // Joining first ensures that both streams are fully collected before they are copied.
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  std::lock_guard<std::mutex> hold(lock_);
  for (const std::string& line : lines_) result.out += line + "\n";
  lines_.clear();
  // Done on the whole text because a "\r\n" may be split between two reads; a lone "\r" stays.
  for (size_t at = 0; at < err_.size(); ++at) {
    if (err_[at] != '\r' || at + 1 == err_.size() || err_[at + 1] != '\n') result.err += err_[at];
  }
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& commandLine, const std::string& input,
                         const hostkit::ChildProcess::Environment& environment) {
  RunningProcess process(commandLine, environment);
  process.Write(input);
  process.CloseInput();
  return process.Finish();
}

}  // namespace testsupport
