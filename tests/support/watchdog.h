// A bound on a call that must return: while a Watchdog lives, a thread of its own waits for it
// to go; when it has not gone within its bound, that thread writes "<what> did not return within
// <bound> ms" to standard error and ends the process at once with exit status 1 (the call that
// hangs cannot be taken back, and the suite fails there rather than at ctest's time limit).
// For a call made on the test's own thread: CallWithin(bound, "Unload", [&] { return f(); }).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds bound, std::string what);
  // Stops the watch and waits for its thread.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable gone_;
  bool done_ = false;  // guarded by lock_
  std::thread thread_;
};

template <typename Call>
auto CallWithin(std::chrono::milliseconds bound, const char* what, Call&& call) {
  const Watchdog watch(bound, what);
  return std::forward<Call>(call)();
}

}  // namespace testsupport
