/*
 * Keeps two sets of counts under one lock, records sent and records delivered, both keyed by road
 * and type, and compares them. Expect raises the first; OnDelivery, called on the delivering
 * thread, prints the record, raises the second and wakes WaitForRoad. That wait compares the
 * totals of one road, so Expect has to run before it: with nothing expected it returns true at
 * once. PrintSummary then sets the counts side by side for each expected road and type.
 */
#include "tools/qorhost/demo_tally.h"

#include <chrono>
#include <cstdio>

namespace qorhost {
namespace {
// The caller holds lock_, since deliveries change the map on other threads.
int Sum(const std::map<std::pair<Road, std::string>, int>& counts, Road road) {
  int total = 0;
  for (const auto& entry : counts) {
    if (entry.first.first == road) total += entry.second;
  }
  return total;
}
}  // namespace

int64_t MillisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Positive while `end` lies ahead, negative once it has passed.
int64_t MillisUntil(Clock::time_point end) { return -MillisSince(end); }

void DemoTally::Expect(Road road, const std::string& type) {
  std::lock_guard<std::mutex> hold(lock_);
  ++expected_[{road, type}];
}

void DemoTally::OnDelivery(const Delivery& d) {
  // Printing comes before counting, so a waiter that wakes for this record finds its line already
  // handed to out_. It also stays outside lock_, so slow output does not block the counts.
  out_.Line(TimeText(false) + "  " + DeliveryColumns(d.type, d.id, d.road, typeWidth_) + d.record,
            JsonLine()
                .Add("event", "delivery")
                .Add("time", TimeText(true))
                .Add("type", d.type)
                .Add("id", d.id)
                .Add("road", RoadName(d.road))
                .Add("record", d.record));
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++arrived_[{d.road, d.type}];
    lastArrival_[d.road] = Clock::now();
  }
  changed_.notify_all();
}

bool DemoTally::WaitForRoad(Road road, int64_t milliseconds) {
  std::unique_lock<std::mutex> hold(lock_);
  // The predicate is tested under lock_ before the first sleep, so arrivals from before the call
  // count and no wake-up is missed.
  return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                           [&] { return Sum(arrived_, road) >= Sum(expected_, road); });
}

int DemoTally::Arrived(Road road) {
  std::lock_guard<std::mutex> hold(lock_);
  return Sum(arrived_, road);
}

int DemoTally::Expected(Road road) {
  std::lock_guard<std::mutex> hold(lock_);
  return Sum(expected_, road);
}

Clock::time_point DemoTally::LastArrival(Road road) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = lastArrival_.find(road);
  return found == lastArrival_.end() ? Clock::now() : found->second;
}

int DemoTally::PrintSummary(long rowsLeft, double seconds) {
  std::lock_guard<std::mutex> hold(lock_);
  int missing = 0;
  std::string human = "summary: records delivered by road and type";
  std::string delivered = "[";
  for (const auto& entry : expected_) {
    const auto found = arrived_.find(entry.first);
    const int got = found == arrived_.end() ? 0 : found->second;
    // A surplus does not make up for another type: 3 of 2 adds nothing, 1 of 4 adds 3.
    if (got < entry.second) missing += entry.second - got;
    char line[160];
    std::snprintf(line, sizeof line, "\n  %-7s %-14s %d of %d", RoadName(entry.first.first),
                  entry.first.second.c_str(), got, entry.second);
    human += line;
    delivered += (delivered.size() > 1 ? "," : "") + JsonLine()
                                                         .Add("road", RoadName(entry.first.first))
                                                         .Add("type", entry.first.second)
                                                         .Add("delivered", got)
                                                         .Add("sent", entry.second)
                                                         .Text();
  }
  delivered += "]";
  // A stored record that did not arrive and is still in the table is late, not lost.
  const long queued = rowsLeft > 0 ? rowsLeft : 0;
  // With 5 missing and 2 rows left, 3 are lost; with 5 rows left, none. A negative rowsLeft counts
  // as 0 here.
  const int lost = missing > queued ? missing - static_cast<int>(queued) : 0;
  char tail[200];
  std::snprintf(tail, sizeof tail,
                "\nrecords lost: %d%s\nstill queued, not fetched: %ld\ntook %.1f s", lost,
                lost == 0 ? " (none)" : "", queued, seconds);
  human += tail;
  out_.Line(human, JsonLine()
                       .Add("event", "summary")
                       .AddRaw("delivered", delivered)
                       .Add("live", Sum(arrived_, Road::Live))
                       .Add("stored", Sum(arrived_, Road::Stored))
                       .Add("lost", lost)
                       .Add("missing", missing)
                       .Add("queue_rows_left", static_cast<int64_t>(rowsLeft))
                       .Add("seconds", static_cast<int64_t>(seconds + 0.5)));
  // Records still queued are included, so this can be above 0 when `lost` is 0.
  return missing;
}

}  // namespace qorhost
