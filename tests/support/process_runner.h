// Running a command-line program as a child process and talking to it through its standard
// streams, for tests of a tool's process interface (hostkit/child_process.h underneath).
//
// RunningProcess reads the child's output and error on two threads of its own, so the child
// never blocks on a full pipe; the test thread writes input, reads output lines as they come,
// and signals or waits for the child. The destructor kills a child that was not waited for and
// joins the reader threads.
//
// Every step that blocks (writing the input, waiting for a line, waiting for the end, and the
// streams' close after it) is bounded, each by the process's bound: a step not done within it
// kills the child, so that the step returns, and then fails the current test with a line naming
// the test, the command and the step ("waiting for it to end"). When even the child's death does
// not end the step (a process of its own holds the pipes open), the line is written and the test
// process ends at once with exit status 1, as a Watchdog ends it. A hang thus fails in seconds and
// says where, rather than at ctest's limit. A thread of the object's own keeps the time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/child_process.h"

namespace testsupport {

// Line ends are "\n" in what a test sees: the "\r\n" of a Windows program's text output becomes
// "\n" in the output and the error alike.
struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
  // The output split into lines, line ends dropped.
  std::vector<std::string> OutLines() const;
};

// How long one step of a child process may block: kChildStepBound, or QOR_CHILD_BOUND_MS when set
// (a run under a slow checker gives itself more).
inline constexpr std::chrono::milliseconds kChildStepBound{60000};
std::chrono::milliseconds ChildStepBound();

class RunningProcess {
 public:
  // Starts the program; a failure to start fails the current test.
  explicit RunningProcess(const std::vector<std::string>& commandLine,
                          const hostkit::ChildProcess::Environment& environment = {},
                          std::chrono::milliseconds bound = ChildStepBound());
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  bool Write(const std::string& data);
  void CloseInput() { child_.CloseInput(); }
  // The next line of output; false when the output ended first.
  bool ReadLine(std::string* line);
  // Reads lines until one contains `text`; false when the output ended first.
  bool ReadUntil(const std::string& text, std::string* line = nullptr);
  void Interrupt() { child_.Interrupt(); }
  void Terminate() { child_.Terminate(); }
  void Hangup() { child_.Hangup(); }
  // Waits for the end; the status, with the output not read yet and all of the error.
  ProcessResult Finish();

 private:
  void Collect(bool output);
  // The step that is to end within the bound, from now; Disarm ends it, failing the test when
  // the bound ran out meanwhile.
  void Arm(const char* step);
  void Disarm();
  void KeepTime();

  const std::string name_;  // the test and the command, for the lines that say where
  const std::chrono::milliseconds bound_;
  std::mutex timeLock_;  // guards the fields down to timeKeeper_
  std::condition_variable timeChanged_;
  const char* step_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  bool childEnded_ = false;
  bool stepOverran_ = false;
  bool closing_ = false;
  std::thread timeKeeper_;

  hostkit::ChildProcess child_;
  std::mutex lock_;  // guards the fields below
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  std::string partial_;
  std::string err_;
  bool outEnded_ = false;
  std::thread outReader_;
  std::thread errReader_;
};

// Runs the program to its end with `input` on its standard input, each step within `bound`.
ProcessResult RunProcess(const std::vector<std::string>& commandLine, const std::string& input,
                         const hostkit::ChildProcess::Environment& environment = {},
                         std::chrono::milliseconds bound = ChildStepBound());

}  // namespace testsupport
