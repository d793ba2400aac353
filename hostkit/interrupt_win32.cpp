// Windows side of interrupt.h: a console control handler (a write to a closed pipe fails there
// with an error of its own, there being no SIGPIPE). Windows calls it on a thread of its
// own, so it signals an event that the watcher thread waits on.
#include <windows.h>

#include <atomic>
#include <thread>

#include "hostkit/interrupt.h"

namespace hostkit {

struct InterruptWatch::State {
  Handler handler;
  void* context;
  LastWords lastWords;
  HANDLE wake;
  std::atomic<bool> stopping{false};
  std::thread watcher;
};

namespace {
std::atomic<int> g_count{0};
std::atomic<int> g_lastEvent{0};
InterruptWatch::State* g_state = nullptr;  // set before the control handler is installed

BOOL WINAPI OnControl(DWORD event) {
  const int count = g_count.fetch_add(1);
  if (count >= 1) {
    // This runs on a thread of its own, not in a signal context: the last words can run here.
    if (count == 1 && g_state->lastWords != nullptr) g_state->lastWords(g_state->context);
    ExitProcess(130);
  }
  g_lastEvent.store(static_cast<int>(event));
  SetEvent(g_state->wake);
  // Ctrl-C and Ctrl-Break are handled; for a close event the process has a few seconds left.
  if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}
}  // namespace

InterruptWatch::InterruptWatch(Handler handler, void* context, LastWords lastWords)
    : state_(new State) {
  state_->handler = handler;
  state_->context = context;
  state_->lastWords = lastWords;
  state_->wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_count.store(0);
  g_state = state_.get();
  State* state = state_.get();
  state_->watcher = std::thread([state] {
    WaitForSingleObject(state->wake, INFINITE);
    if (state->stopping.load()) return;
    const DWORD event = static_cast<DWORD>(g_lastEvent.load());
    // Ctrl-Break is what a parent can send to a child's process group: it counts as Ctrl-C.
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    state->handler(interrupt                   ? InterruptKind::Interrupt
                   : event == CTRL_CLOSE_EVENT ? InterruptKind::Hangup
                                               : InterruptKind::Terminate,
                   state->context);
  });
  SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  state_->stopping.store(true);
  SetEvent(state_->wake);
  state_->watcher.join();
  CloseHandle(state_->wake);
  g_state = nullptr;
}

}  // namespace hostkit
