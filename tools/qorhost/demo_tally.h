// The demo's count of deliveries by road and type, against what it sent. Deliveries are added
// on the module's threads while the main thread waits for them; one lock guards the counts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "tools/qorhost/handler_table.h"
#include "tools/qorhost/output.h"

namespace qorhost {

using Clock = std::chrono::steady_clock;
int64_t MillisSince(Clock::time_point start);
int64_t MillisUntil(Clock::time_point end);

class DemoTally : public DeliverySink {
 public:
  // `typeWidth`: the longest type's width, so that the delivery lines' columns align.
  DemoTally(Output& out, size_t typeWidth) : out_(out), typeWidth_(typeWidth) {}

  // One more record sent on `road` for the handler of `type` (UTF-8).
  void Expect(Road road, const std::string& type);
  // Prints the delivery and counts it.
  void OnDelivery(const Delivery& delivery) override;
  // Waits up to `milliseconds` for all records sent on `road` to arrive; true when they have.
  bool WaitForRoad(Road road, int64_t milliseconds);
  int Arrived(Road road);
  int Expected(Road road);
  // When the latest record of `road` arrived (now, when none has).
  Clock::time_point LastArrival(Road road);
  // Prints the summary: what arrived by road and type, and of what did not, how much is still
  // queued (`rowsLeft`) and how much was lost. Returns the number of records that did not arrive.
  int PrintSummary(long rowsLeft, double seconds);

 private:
  using Key = std::pair<Road, std::string>;
  Output& out_;
  const size_t typeWidth_;
  std::mutex lock_;  // guards expected_, arrived_ and lastArrival_
  std::condition_variable changed_;
  std::map<Key, int> expected_;
  std::map<Key, int> arrived_;
  std::map<Road, Clock::time_point> lastArrival_;
};

}  // namespace qorhost
