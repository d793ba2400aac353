// Linux side of interrupt.h: SIGINT, SIGTERM and SIGHUP handlers that only count and post a
// semaphore (both async-signal-safe); a watcher thread waits on the semaphore and calls the
// handler, and on the second signal the last words.
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "hostkit/interrupt.h"

namespace hostkit {

struct InterruptWatch::State {
  Handler handler;
  void* context;
  LastWords lastWords;
  sem_t wake;
  std::atomic<bool> stopping{false};
  std::thread watcher;
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
  struct sigaction oldHup {};
  struct sigaction oldPipe {};
};

namespace {
// Signals since the current watch was built; the constructor resets it.
std::atomic<int> g_count{0};
std::atomic<int> g_lastSignal{0};
InterruptWatch::State* g_state = nullptr;  // set before the handlers are installed

// The first signal wakes the watcher for the handler, the second wakes it for the last words or,
// without any, ends the process, and a third always ends it. _exit is used because exit is not
// async-signal-safe.
void OnSignal(int signal) {
  const int count = g_count.fetch_add(1);
  if (count >= 2 || (count == 1 && g_state->lastWords == nullptr)) _exit(130);
  // Stored before the post, so that the watcher it wakes reads this signal.
  if (count == 0) g_lastSignal.store(signal);
  sem_post(&g_state->wake);
}

// A signal handled on the waiting thread can end sem_wait with EINTR; without the retry that would
// pass for a post.
void WaitFor(sem_t* semaphore) {
  while (sem_wait(semaphore) != 0 && errno == EINTR) {
  }
}
}  // namespace

InterruptWatch::InterruptWatch(Handler handler, void* context, LastWords lastWords)
    : state_(new State) {
  state_->handler = handler;
  state_->context = context;
  state_->lastWords = lastWords;
  sem_init(&state_->wake, 0, 0);
  g_count.store(0);
  g_state = state_.get();
  State* state = state_.get();
  state_->watcher = std::thread([state] {
    WaitFor(&state->wake);
    // The destructor posts the same semaphore, so this flag tells its wake-up from a signal's.
    if (state->stopping.load()) return;
    const int signal = g_lastSignal.load();
    state->handler(signal == SIGTERM  ? InterruptKind::Terminate
                   : signal == SIGHUP ? InterruptKind::Hangup
                                      : InterruptKind::Interrupt,
                   state->context);
    if (state->lastWords == nullptr) return;
    // A second signal that came while the handler ran is already counted in the semaphore, so this
    // wait then returns at once.
    WaitFor(&state->wake);
    if (state->stopping.load()) return;
    state->lastWords(state->context);
    _exit(130);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Installed only now, because OnSignal uses g_state and the semaphore from the first signal on.
  sigaction(SIGINT, &action, &state_->oldInt);
  sigaction(SIGTERM, &action, &state_->oldTerm);
  sigaction(SIGHUP, &action, &state_->oldHup);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &state_->oldPipe);
}

InterruptWatch::~InterruptWatch() {
  // The former signal actions come back first, then stopping is set before the post that wakes the
  // watcher. The semaphore may go only after the join, since the watcher waits on it.
  sigaction(SIGINT, &state_->oldInt, nullptr);
  sigaction(SIGTERM, &state_->oldTerm, nullptr);
  sigaction(SIGHUP, &state_->oldHup, nullptr);
  sigaction(SIGPIPE, &state_->oldPipe, nullptr);
  state_->stopping.store(true);
  sem_post(&state_->wake);
  state_->watcher.join();
  sem_destroy(&state_->wake);
  g_state = nullptr;
}

}  // namespace hostkit
