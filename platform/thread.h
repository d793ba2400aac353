// A thread of the module's own, owning its handle: Start (or StartHoldingImage) makes the thread,
// the destructor closes the handle (a thread that still runs goes on running: whoever started it
// waits for its end first, with Join or Ended). Move-only. Any thread may wait on it while its
// owner keeps it.
#pragma once

#include <cassert>
#include <utility>

#include "platform/kernel.h"

namespace platform {

class Thread {
 public:
  Thread() = default;
  ~Thread() { Close(); }
  Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `proc(parameter)` at once; false when no thread could be made. Only on an empty one.
  bool Start(ThreadProc proc, void* parameter) {
    assert(!Started());
    handle_ = CreateThread(proc, parameter);
    return Started();
  }
  // As Start, on a thread that holds the module's image for its whole run and gives it back as
  // its last act (image_hold.h): what a thread running the module's own code starts with.
  bool StartHoldingImage(ThreadProc proc, void* parameter);
  // True from a successful Start until the object is closed.
  bool Started() const { return handle_ != INVALID_HANDLE_VALUE; }
  // True once the thread has ended, or when there is none.
  bool Ended() const {
    return !Started() || WaitForSingleObject(handle_, 0) == WaitResult::Signaled;
  }
  // Waits, without a limit, until the thread has ended.
  void Join() const {
    if (Started()) WaitForSingleObject(handle_, kInfinite);
  }

 private:
  void Close() {
    if (Started()) CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

  Handle handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace platform
