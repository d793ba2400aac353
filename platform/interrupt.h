// Ctrl-C and termination requests for a command-line tool (the host simulator), never the module.
//
// While an InterruptWatch lives, the first interrupt (Ctrl-C, SIGINT, SIGTERM; on Windows the
// console's Ctrl-C, Ctrl-Break and close events) calls the handler once, on a thread of the
// watch's own, never inside a signal handler; every later one ends the process at once with
// exit status 130. The destructor restores the default behaviour and joins its thread. One watch
// at a time per process.
#pragma once

#include <memory>

namespace platform {

enum class InterruptKind { Interrupt, Terminate };

class InterruptWatch {
 public:
  using Handler = void (*)(InterruptKind kind, void* context);

  InterruptWatch(Handler handler, void* context);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform
