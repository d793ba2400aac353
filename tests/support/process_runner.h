// Running a command-line program as a child process and talking to it through its standard
// streams, for tests of a tool's process interface (hostkit/child_process.h underneath).
//
// RunningProcess reads the child's output and error on two threads of its own, so the child
// never blocks on a full pipe; the test thread writes input, reads output lines as they come
// (blocking, never timed), and signals or waits for the child. The destructor kills a child that
// was not waited for and joins the reader threads.
#pragma once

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

class RunningProcess {
 public:
  // Starts the program; a failure to start fails the current test.
  explicit RunningProcess(const std::vector<std::string>& commandLine,
                          const hostkit::ChildProcess::Environment& environment = {});
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  bool Write(const std::string& data) { return child_.WriteInput(data); }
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

// Runs the program to its end with `input` on its standard input.
ProcessResult RunProcess(const std::vector<std::string>& commandLine, const std::string& input,
                         const hostkit::ChildProcess::Environment& environment = {});

}  // namespace testsupport
