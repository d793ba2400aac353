// A child process with pipes on its standard input, output and error, for tests that drive a
// command-line tool through its process interface. Not used by the module.
//
// Threads: the input may be written on one thread while the output and the error are read on
// two others; Interrupt, Terminate and Wait may be called from any one thread, and Kill from
// another one meanwhile (a bound that ends a step: the blocked Wait, read or write then returns).
// The object owns the pipes and the process handle; its destructor closes the pipes, kills a
// child that still runs, and reaps it.
//
// The child inherits its three pipe ends and nothing else of this process (on Windows, where
// handles are inherited by default, the others stay behind even while another thread starts a
// child at the same time), so that its streams end when it and its own children end. On Windows
// it runs in a job of its own that ends with the object, or with this process, so that no child
// outlives a test that was ended at its bound.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hostkit {

class ChildProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  ChildProcess();
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `commandLine[0]` with the rest as its arguments, in this process's environment with
  // the `environment` entries set (an empty value unsets the variable). False, with `error`
  // saying why, when no process could be started.
  bool Start(const std::vector<std::string>& commandLine, const Environment& environment,
             std::string* error);

  // Writes all of `data` to the child's standard input; false once the pipe is closed.
  bool WriteInput(const std::string& data);
  // Closes the child's standard input (the child sees the end of its input).
  void CloseInput();
  // Blocking reads: the number of bytes read, 0 at the end of the stream, -1 on error.
  long ReadOutput(char* buffer, size_t size);
  long ReadError(char* buffer, size_t size);

  // True where Interrupt and Terminate are requests that the child can handle before it ends
  // (POSIX signals, Linux); false on Windows, where Terminate ends the child at once and a
  // console Ctrl-Break reaches it only when both share a console (not so under a test runner).
  static bool StopRequestsReachChild();

  // Asks the child to stop as Ctrl-C would (SIGINT; on Windows a console Ctrl-Break).
  void Interrupt();
  // Asks the child to end (SIGTERM; on Windows the process is terminated).
  void Terminate();
  // Tells the child that its terminal has gone (SIGHUP; on Windows the process is terminated).
  void Hangup();
  // Ends the child at once (SIGKILL; on Windows the process is terminated).
  void Kill();
  // Waits for the child to end: its exit status, 128 + the signal when a signal ended it, -1
  // when there is no child.
  int Wait();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The full path of the program `name` as the command shell would find it on PATH (on Windows
// with ".exe" appended when `name` has no extension); empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace hostkit
