/*
 * Races a waiting thread against the destructor: whichever comes first, done_ or the bound,
 * decides whether the process goes on.
 */
#include "tests/support/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

Watchdog::Watchdog(std::chrono::milliseconds bound, std::string what)
    : thread_([this, bound, what = std::move(what)] {
        std::unique_lock<std::mutex> hold(lock_);
        if (gone_.wait_for(hold, bound, [this] { return done_; })) return;
        std::fprintf(stderr, "%s did not return within %lld ms\n", what.c_str(),
                     static_cast<long long>(bound.count()));
        std::fflush(stderr);
        // _Exit runs no atexit handlers or static destructors, which might hang too.
        std::_Exit(1);
      }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  gone_.notify_all();
  thread_.join();
}

}  // namespace testsupport
