// queue_filler: another process that writes the queue table, as the platform's other components
// do, for the stress and fault suites. Its own SQLite connection, busy time-out 60000 ms.
//
//   queue_filler fill DB PREFIX SECONDS ROWS_PER_SECOND TYPE[,TYPE...]
//     inserts rows for SECONDS at about ROWS_PER_SECOND, the types taken in turn, each row in a
//     transaction of its own: Guid "PREFIX-n", Content "<Audit><Type>T</Type><Id>PREFIX-n</Id>
//     </Audit>". Before each insert it prints "row GUID TYPE NANOSECONDS" (the steady clock,
//     which all processes of the machine share) and at the end "done COUNT".
//   queue_filler lock DB
//     takes an exclusive lock on DB, prints "locked", holds it until its input ends, then
//     releases it and prints "released".
// Exit status 0, or 1 with a message on standard error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/record_text.h"
#include "tests/support/queue_file.h"

namespace {

using testsupport::QueueFile;

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

int Fill(QueueFile& queue, const std::string& prefix, int seconds, int rate,
         const std::vector<std::string>& types) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  long count = 0;
  int status = 0;
  for (auto next = start; next < end; next = start + count * std::chrono::seconds(1) / rate) {
    std::this_thread::sleep_until(next);  // pacing of the load, not a synchronisation
    const std::string& type = types[static_cast<size_t>(count) % types.size()];
    const std::string guid = prefix + "-" + std::to_string(count);
    const auto at =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    std::printf("row %s %s %lld\n", guid.c_str(), type.c_str(), static_cast<long long>(at));
    std::fflush(stdout);
    try {
      queue.Insert({guid, type, reliabilitytest::RecordText(type, guid)});
    } catch (const std::exception& error) {
      std::cerr << "insert " << guid << ": " << error.what() << "\n";
      status = 1;
      break;
    }
    ++count;
  }
  std::printf("done %ld\n", count);
  return status;
}

int Lock(QueueFile& queue) {
  queue.Exec("begin exclusive");
  std::printf("locked\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  queue.Exec("rollback");
  std::printf("released\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool fill = mode == "fill" && argc == 7;
  if (!fill && !(mode == "lock" && argc == 3)) {
    std::cerr << "usage: queue_filler fill DB PREFIX SECONDS ROWS_PER_SECOND TYPES | lock DB\n";
    return 1;
  }
  try {
    QueueFile queue(argv[2], 60000);
    return fill ? Fill(queue, argv[3], std::stoi(argv[4]), std::max(1, std::stoi(argv[5])),
                       Split(argv[6]))
                : Lock(queue);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
