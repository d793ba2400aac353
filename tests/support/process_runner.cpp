#include "tests/support/process_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "hostkit/environment.h"

namespace testsupport {
namespace {

// "Suite.Test: `program arg ...`": the program by its file name, the whole line cut at a length
// that a log line keeps.
std::string NameOf(const std::vector<std::string>& commandLine) {
  std::string name;
  if (const auto* test = testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(test->test_suite_name()) + "." + test->name() + ": ";
  }
  std::string command;
  for (const std::string& argument : commandLine) {
    command += command.empty() ? argument.substr(argument.find_last_of("/\\") + 1) : " " + argument;
  }
  constexpr size_t kLongest = 160;
  if (command.size() > kLongest) command = command.substr(0, kLongest) + "...";
  return name + "`" + command + "`";
}

}  // namespace

std::chrono::milliseconds ChildStepBound() {
  const std::string bound = hostkit::GetEnv("QOR_CHILD_BOUND_MS");
  return bound.empty() ? kChildStepBound : std::chrono::milliseconds(std::stoi(bound));
}

std::vector<std::string> ProcessResult::OutLines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

RunningProcess::RunningProcess(const std::vector<std::string>& commandLine,
                               const hostkit::ChildProcess::Environment& environment,
                               std::chrono::milliseconds bound)
    : name_(NameOf(commandLine)), bound_(bound) {
  timeKeeper_ = std::thread(&RunningProcess::KeepTime, this);
  std::string error;
  if (!child_.Start(commandLine, environment, &error)) {
    ADD_FAILURE() << "cannot start " << commandLine.front() << ": " << error;
    outEnded_ = true;
    return;
  }
  outReader_ = std::thread(&RunningProcess::Collect, this, true);
  errReader_ = std::thread(&RunningProcess::Collect, this, false);
}

RunningProcess::~RunningProcess() {
  if (outReader_.joinable()) {
    child_.Kill();
    Finish();
  }
  {
    std::lock_guard<std::mutex> hold(timeLock_);
    closing_ = true;
  }
  timeChanged_.notify_all();
  timeKeeper_.join();
}

// Waits for the armed step's deadline. A step that overruns it while the child runs has the
// child killed (so that the step returns); one that overruns it after the child ended cannot be
// made to return: the line is written and the process ends.
void RunningProcess::KeepTime() {
  std::unique_lock<std::mutex> hold(timeLock_);
  while (!closing_) {
    if (step_ == nullptr || stepOverran_) {
      timeChanged_.wait(hold);
      continue;
    }
    if (timeChanged_.wait_until(hold, deadline_) != std::cv_status::timeout) continue;
    if (step_ == nullptr || std::chrono::steady_clock::now() < deadline_) continue;
    stepOverran_ = true;
    const bool ended = childEnded_;
    std::fprintf(
        stderr, "%s: %s: not done within %lld ms%s\n", name_.c_str(), step_,
        static_cast<long long>(bound_.count()),
        ended ? " after the child ended: the test process ends here" : "; the child is killed");
    std::fflush(stderr);
    if (ended) std::_Exit(1);
    child_.Kill();
  }
}

void RunningProcess::Arm(const char* step) {
  {
    std::lock_guard<std::mutex> hold(timeLock_);
    step_ = step;
    stepOverran_ = false;
    deadline_ = std::chrono::steady_clock::now() + bound_;
  }
  timeChanged_.notify_all();
}

void RunningProcess::Disarm() {
  std::string overran;
  {
    std::lock_guard<std::mutex> hold(timeLock_);
    if (stepOverran_) overran = step_;
    step_ = nullptr;
    stepOverran_ = false;
  }
  timeChanged_.notify_all();
  if (!overran.empty()) {
    ADD_FAILURE() << name_ << ": " << overran << ": not done within " << bound_.count()
                  << " ms; the child was killed";
  }
}

bool RunningProcess::Write(const std::string& data) {
  Arm("writing its input");
  const bool written = child_.WriteInput(data);
  Disarm();
  return written;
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
  Arm("waiting for a line of its output");
  bool read = false;
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !lines_.empty() || outEnded_; });
    if (!lines_.empty()) {
      *line = lines_.front();
      lines_.pop_front();
      read = true;
    }
  }
  Disarm();
  return read;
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
  Arm("waiting for it to end");
  result.status = child_.Wait();
  Disarm();
  {
    std::lock_guard<std::mutex> hold(timeLock_);
    childEnded_ = true;
  }
  Arm("waiting for its output and error to close after it ended");
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  Disarm();
  std::lock_guard<std::mutex> hold(lock_);
  for (const std::string& line : lines_) result.out += line + "\n";
  lines_.clear();
  for (size_t at = 0; at < err_.size(); ++at) {
    if (err_[at] != '\r' || at + 1 == err_.size() || err_[at + 1] != '\n') result.err += err_[at];
  }
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& commandLine, const std::string& input,
                         const hostkit::ChildProcess::Environment& environment,
                         std::chrono::milliseconds bound) {
  RunningProcess process(commandLine, environment, bound);
  process.Write(input);
  process.CloseInput();
  return process.Finish();
}

}  // namespace testsupport
