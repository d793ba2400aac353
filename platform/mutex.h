// The module's lock: a non-recursive mutex with lock(), try_lock() and unlock(), usable with
// std::lock_guard and std::unique_lock.
//
// Windows: a slim reader/writer lock taken exclusively (mutex_win32.cpp). It takes nothing of a
// thread library, which the DLL is built without (MinGW-w64's win32 thread model has no
// std::mutex), nothing of the heap and no kernel handle, so nothing of it stays after an unload.
// Linux: std::mutex itself, as the thread sanitizer knows it.
//
// A variable of this type has a constant initialiser and nothing to do at destruction, as
// std::mutex: usable from any thread at any time of the module's life, unloading included.
#pragma once

#if defined(_WIN32)

namespace platform {

class Mutex {
 public:
  constexpr Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

 private:
  void* state_ = nullptr;  // an SRWLOCK (one pointer, SRWLOCK_INIT is null)
};

}  // namespace platform

#else

#include <mutex>

namespace platform {

using Mutex = std::mutex;

}  // namespace platform

#endif
