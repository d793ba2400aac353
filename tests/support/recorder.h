// Callbacks that record what they receive, for tests of delivery.
//
// A HookLogCallback is a plain function with no context, so each recorder is a distinct function:
// Recorder<N> logs (N, text pointer, text) into one process-wide log. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "contract/qor_abi.h"
#include "platform/utf.h"

namespace testsupport {

struct Delivery {
  int recorder;
  const WCHAR* pointer;
  platform::WideString text;
};

class DeliveryLog {
 public:
  static DeliveryLog& Get() {
    static DeliveryLog log;
    return log;
  }
  void Add(int recorder, const WCHAR* text) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back({recorder, text, platform::WideString(text)});
    changed_.notify_all();
  }
  // Waits until at least `count` deliveries are logged; false when `timeout` passes first.
  bool WaitForCount(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [&] { return entries_.size() >= count; });
  }
  std::vector<Delivery> Entries() {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_;
  }
  // The recorder numbers, in delivery order.
  std::vector<int> Order() {
    std::vector<int> order;
    for (const Delivery& entry : Entries()) order.push_back(entry.recorder);
    return order;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Delivery> entries_;
};

template <int N>
int QOR_CALL Recorder(const WCHAR* text) {
  DeliveryLog::Get().Add(N, text);
  return 0;
}

}  // namespace testsupport
