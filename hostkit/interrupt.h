// Ctrl-C and termination requests for a command-line tool (the host simulator), never the module.
//
// While an InterruptWatch lives, the first interrupt (Ctrl-C, SIGINT, SIGTERM, SIGHUP; on Windows
// the console's Ctrl-C, Ctrl-Break, close, log-off and shut-down events) calls the handler once,
// on a thread of the watch's own, never inside a signal handler; every later one ends the process
// at once with exit status 130 (see LastWords). A write to a pipe whose reader has gone fails with
// an error instead of ending the process (SIGPIPE is ignored), so that the tool can end in order.
// The destructor restores the default behaviour and joins its thread. One watch at a time per
// process.
#pragma once

#include <memory>

namespace hostkit {

// Interrupt: Ctrl-C. Terminate: a request to end (SIGTERM, log-off, shut-down). Hangup: the
// terminal or console has gone (SIGHUP, the console window closed).
enum class InterruptKind { Interrupt, Terminate, Hangup };

class InterruptWatch {
 public:
  using Handler = void (*)(InterruptKind kind, void* context);
  using LastWords = void (*)(void* context);

  // `lastWords(context)`, when given, runs on the second interrupt just before the process ends
  // (on a thread of the watch's own, never inside a signal handler), to remove what must not
  // outlive it; a third interrupt ends the process even while it runs.
  InterruptWatch(Handler handler, void* context, LastWords lastWords = nullptr);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace hostkit
