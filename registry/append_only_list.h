// A list of pointers that only grows: appends are serialised by a lock, walks take no lock.
//
// Entries live in segments of doubling size that are never moved or freed while the list lives,
// so a walker reads the published count once (acquire) and then every slot below it without any
// lock: it sees each entry whole or not at all, and misses only entries appended after it began.
// An append holds the lock for the store of one pointer (plus, once per doubling, the allocation
// of a new segment), so a walk never waits for a registration and a registration waits only for
// other appends.
//
// Thread-safety: Append from any number of threads; ForEach from any number of threads at once.
// The list does not own what the pointers point to.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/mutex.h"

namespace qorlog {

template <typename T>
class AppendOnlyList {
 public:
  AppendOnlyList() = default;
  ~AppendOnlyList() {
    for (T** segment : segments_) delete[] segment;
  }
  AppendOnlyList(const AppendOnlyList&) = delete;
  AppendOnlyList& operator=(const AppendOnlyList&) = delete;

  // Appends `entry` at the end. Throws std::bad_alloc (list unchanged) when a new segment cannot
  // be had.
  void Append(T* entry) {
    std::lock_guard<platform::Mutex> hold(appendLock_);
    const size_t index = count_.load(std::memory_order_relaxed);
    size_t segment;
    size_t offset;
    Locate(index, &segment, &offset);
    if (segments_[segment] == nullptr) segments_[segment] = new T*[SegmentSize(segment)];
    segments_[segment][offset] = entry;
    count_.store(index + 1, std::memory_order_release);
  }

  // Calls `visit(entry)` for every entry appended before the call began, first to last.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    const size_t count = count_.load(std::memory_order_acquire);
    size_t index = 0;
    for (size_t segment = 0; index < count; ++segment) {
      T* const* slots = segments_[segment];
      const size_t size = SegmentSize(segment);
      for (size_t offset = 0; offset < size && index < count; ++offset, ++index) {
        visit(slots[offset]);
      }
    }
  }

  size_t Size() const { return count_.load(std::memory_order_acquire); }

 private:
  static constexpr size_t kFirstSegment = 16;
  static constexpr size_t kSegments = sizeof(size_t) * 8 - 5;

  static size_t SegmentSize(size_t segment) { return kFirstSegment << segment; }

  static void Locate(size_t index, size_t* segment, size_t* offset) {
    // Segment s holds the indices [16 * (2^s - 1), 16 * (2^(s+1) - 1)).
    const size_t position = index / kFirstSegment + 1;
    size_t s = 0;
    while ((position >> (s + 1)) != 0) ++s;
    *segment = s;
    *offset = index - kFirstSegment * ((size_t{1} << s) - 1);
  }

  platform::Mutex appendLock_;
  // Written only under appendLock_, read by walkers below the published count.
  T** segments_[kSegments] = {};
  std::atomic<size_t> count_{0};
};

}  // namespace qorlog
