// The one object of a type that the module keeps while it is loaded: the registry, the watcher,
// the queue store, the poller. Made on first use by whichever thread asks first (exactly one, also
// when first asked for on several threads at once), and taken out again only where its owner says
// so (the watcher at Unload, everything when the library is unloaded).
//
// A variable of this type has a constant initialiser and nothing to do at destruction, so it is
// usable from any thread at any time of the module's life, unloading included. T is made by
// `new T()` (value-initialised): a T with a private constructor befriends SingleInstance<T>.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/mutex.h"

namespace platform {

template <typename T>
class SingleInstance {
 public:
  constexpr SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The object, made when there is none. Throws std::bad_alloc (nothing made) when it cannot be.
  T* Get() {
    T* const object = object_.load(std::memory_order_acquire);
    if (object != nullptr) return object;
    std::lock_guard<Mutex> hold(lock_);
    return GetLocked();
  }

  // The lock that guards the object's making and its taking out; a caller that holds it across
  // its use of the object keeps TakeLocked from handing the object on meanwhile.
  Mutex& Lock() { return lock_; }
  // Get, for a caller that holds Lock().
  T* GetLocked() {
    T* object = object_.load(std::memory_order_relaxed);
    if (object == nullptr) {
      object = new T();
      object_.store(object, std::memory_order_release);
    }
    return object;
  }
  // Takes the object out, for a caller that holds Lock(): the next Get makes a fresh one, and
  // the caller frees this one (or hands it on). Null when there is none.
  T* TakeLocked() { return object_.exchange(nullptr, std::memory_order_acq_rel); }
  // The object, or null when none was made; for a caller that holds Lock().
  T* GetIfMadeLocked() const { return object_.load(std::memory_order_relaxed); }
  // Puts `object` in place, for a caller that holds Lock() and has taken the last one out.
  void PutLocked(T* object) { object_.store(object, std::memory_order_release); }
  // Frees the object, if one was made; the next Get makes a fresh one. The caller knows that no
  // other thread uses it.
  void Release() {
    std::lock_guard<Mutex> hold(lock_);
    delete TakeLocked();
  }

 private:
  Mutex lock_;
  std::atomic<T*> object_{nullptr};
};

}  // namespace platform
