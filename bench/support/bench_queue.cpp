/*
 * Fills the queue table with generated rows, built in memory and handed over in one call.
 */
#include "bench/support/bench_queue.h"

#include <vector>

#include "tests/support/record_text.h"

namespace storebench {

BenchQueue::BenchQueue() { queue_.CreateTable(); }

void BenchQueue::Insert(const std::string& type, int count) { Insert(type, count, "t"); }

void BenchQueue::Insert(const std::string& type, int count, const std::string& itemType) {
  const std::string content = testsupport::RecordText(itemType, std::string(260, 'x'));
  std::vector<testsupport::Row> rows;
  rows.reserve(static_cast<size_t>(count));
  // The serial runs on across calls, so Guids stay distinct: two inserts of 2 "t" rows give t-0 to
  // t-3.
  for (int i = 0; i < count; ++i)
    rows.push_back({type + "-" + std::to_string(serial_++), type, content});
  queue_.InsertAll(rows);
}

}  // namespace storebench
