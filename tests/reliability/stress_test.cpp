// Stress, bounded in time (STRESS_SECONDS, 5 by default): 8 threads register handlers through the
// route, 8 threads publish live records, and the poller drains a queue table that 2 other
// processes (queue_filler) fill; then the module is unloaded. Every record must reach every
// handler of its type that was registered before it was published or inserted; a record may
// reach a handler twice only where a deletion failed; a row of a type nobody watches stays.
// Crashes, leaks and races are the sanitizers' part; a deadlock shows as a run that never ends.
//
// The module runs in this process with pauses 100 times shorter (in_process_module.h), so that
// a short run still has many passes. Unloading the module itself is the 1000 cycles of the
// integration suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "contract/names.h"
#include "hostkit/environment.h"
#include "hostkit/running_process.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/reliability/in_process_module.h"
#include "tests/reliability/record_text.h"
#include "tests/support/debug_capture.h"
#include "tests/support/process_runner.h"
#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"

namespace reliabilitytest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

int64_t Now() {
  return std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count();
}
int EnvInt(const char* name, int fallback) {
  return std::stoi(hostkit::GetEnv(name, std::to_string(fallback)));
}

constexpr int kCallbacks = 128;
constexpr int kBaseTypes = 8;  // T0..T7, one handler each before anything is published
const std::vector<std::string> kWatched = {"T0", "T1", "T2", "T3", "T4", "T5",
                                           "T6", "T7", "V0", "V1", "V2", "V3"};
const std::string kUnwatched = "U0";

// Every delivery, by callback number and record Id. A callback is registered for one type only,
// so (callback, Id) names one handler receiving one record.
class Tally {
 public:
  static Tally& Get() {
    static Tally tally;
    return tally;
  }
  void Add(int callback, const WCHAR* text) {
    std::string id = IdOf(text);
    std::lock_guard<std::mutex> hold(lock_);
    ++counts_[{callback, std::move(id)}];
  }
  std::map<std::pair<int, std::string>, int> Counts() {
    std::lock_guard<std::mutex> hold(lock_);
    return counts_;
  }

 private:
  std::mutex lock_;
  std::map<std::pair<int, std::string>, int> counts_;
};

template <int N>
int QOR_CALL Count(const WCHAR* text) {
  Tally::Get().Add(N, text);
  return 0;
}
template <int... N>
std::array<HookLogCallback, sizeof...(N)> MakeCallbacks(std::integer_sequence<int, N...>) {
  return {&Count<N>...};
}
const std::array<HookLogCallback, kCallbacks> kCallbackTable =
    MakeCallbacks(std::make_integer_sequence<int, kCallbacks>());

struct Registered {
  int callback;
  std::string type;
  int64_t at;  // after the route returned
};
struct Sent {
  std::string id;
  std::string type;
  int64_t at;  // before it was published or inserted
  bool stored;
};

class StressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QorMQ_Reset();
    QorSE_Reset();
    testsupport::ClearDebugLines();
    seconds = EnvInt("STRESS_SECONDS", 5);
    liveRate = EnvInt("STRESS_LIVE_RATE", 100);
    storedRate = EnvInt("STRESS_STORED_RATE", 25);
    testsupport::QueueFile(dir.DatabasePath()).CreateTable();
  }
  void TearDown() override { QorSE_Reset(); }

  void Register(int callback, const std::string& type) {
    int answer = -1;
    ASSERT_EQ(QorSE_CallRoute(contract::kRegHookLogRoute, testsupport::W(type).c_str(),
                              kCallbackTable[static_cast<size_t>(callback)], &answer),
              1);
    const int64_t at = Now();
    std::lock_guard<std::mutex> hold(lock);
    registered.push_back({callback, type, at});
  }

  void Publisher(int index, Clock::time_point end) {
    const std::vector<std::string> types = [] {
      auto all = kWatched;
      all.push_back(kUnwatched);
      return all;
    }();
    std::vector<Sent> mine;
    const auto start = Clock::now();
    for (int n = 0;; ++n) {
      const auto next = start + n * std::chrono::seconds(1) / liveRate;
      if (next >= end) break;
      std::this_thread::sleep_until(next);  // pacing of the load, not a synchronisation
      const std::string& type = types[static_cast<size_t>(index + n) % types.size()];
      const std::string id = "p" + std::to_string(index) + "-" + std::to_string(n);
      mine.push_back({id, type, Now(), false});
      QorMQ_Publish(contract::kAuditEventName, testsupport::W(RecordText(type, id)).c_str());
      if (n % 64 == 63) QorMQ_WaitIdle(60000);  // keeps the bus's backlog bounded
    }
    std::lock_guard<std::mutex> hold(lock);
    sent.insert(sent.end(), mine.begin(), mine.end());
  }

  // Registers its 15 handlers spread over the run: callbacks 8 + 15 * index + k.
  void Registrar(int index, Clock::time_point start) {
    for (int k = 0; k < 15; ++k) {
      const auto due = start + std::chrono::seconds(seconds) * (k + 1) / 16;
      std::unique_lock<std::mutex> hold(lock);
      stopped.wait_until(hold, due, [&] { return stopping; });
      hold.unlock();
      Register(8 + 15 * index + k, kWatched[static_cast<size_t>(index * 3 + k) % kWatched.size()]);
    }
  }

  std::unique_ptr<testsupport::RunningProcess> StartFiller(const std::string& prefix) {
    const std::string filler =
        (std::filesystem::path(hostkit::ExecutablePath()).parent_path() / QOR_QUEUE_FILLER)
            .string();
    std::string types;
    for (const std::string& type : kWatched) types += type + ",";
    types += kUnwatched;
    return std::make_unique<testsupport::RunningProcess>(
        std::vector<std::string>{filler, "fill", dir.DatabasePath(), prefix,
                                 std::to_string(seconds), std::to_string(storedRate), types});
  }

  void CollectFiller(testsupport::RunningProcess& filler) {
    std::string line;
    while (filler.ReadLine(&line)) {
      std::istringstream words(line);
      std::string kind, guid, type;
      long long at = 0;
      words >> kind >> guid >> type >> at;
      if (kind != "row") continue;
      std::lock_guard<std::mutex> hold(lock);
      sent.push_back({guid, type, at, true});
    }
    const testsupport::ProcessResult result = filler.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
  }

  int seconds = 5, liveRate = 100, storedRate = 25;
  testsupport::TempDir dir;
  std::mutex lock;  // guards the three below
  std::condition_variable stopped;
  bool stopping = false;
  std::vector<Registered> registered;
  std::vector<Sent> sent;
};

TEST_F(StressTest, EveryRecordReachesEveryMatchingHandler) {
  InProcessModule module;
  module.Load();
  for (int i = 0; i < kBaseTypes; ++i) Register(i, kWatched[static_cast<size_t>(i)]);

  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  auto fillerA = StartFiller("fa");
  auto fillerB = StartFiller("fb");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([this, i, end] { Publisher(i, end); });
  for (int i = 0; i < 8; ++i) threads.emplace_back([this, i, start] { Registrar(i, start); });
  CollectFiller(*fillerA);
  CollectFiller(*fillerB);
  for (std::thread& thread : threads) thread.join();

  // Drain: whole passes until no row of a watched type is left.
  testsupport::QueueFile queue(dir.DatabasePath());
  const std::string watchedRows = "Type <> '" + kUnwatched + "'";
  for (int round = 0; round < 600 && queue.Count(watchedRows) > 0; ++round) {
    queue.Close();
    ASSERT_TRUE(module.WaitForPasses(2)) << "the poller stopped making passes";
  }
  EXPECT_EQ(queue.Count(watchedRows), 0);
  ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
  const auto unloadTook = module.Unload();
  RecordProperty("unload_microseconds", static_cast<int>(unloadTook.count()));

  // What was owed, and what came.
  const auto counts = Tally::Get().Counts();
  int failedDeletions = 0;
  for (const std::string& line : testsupport::CapturedNarrowLines()) {
    if (line.find("auditTranslate") != std::string::npos) ++failedDeletions;
  }
  int live = 0, stored = 0, unwatchedStored = 0, owed = 0, missing = 0, extra = 0;
  std::set<std::string> known;
  for (const Sent& record : sent) {
    known.insert(record.id);
    (record.stored ? stored : live) += 1;
    if (record.stored && record.type == kUnwatched) ++unwatchedStored;
    int most = 0;
    for (const Registered& handler : registered) {
      const auto found = counts.find({handler.callback, record.id});
      const int got = found == counts.end() ? 0 : found->second;
      most = std::max(most, got);
      if (handler.type != record.type || handler.at >= record.at) continue;
      ++owed;
      if (got == 0 && ++missing <= 5) {
        ADD_FAILURE() << record.id << " (" << record.type << ") never reached callback "
                      << handler.callback;
      }
    }
    if (most > 1) {
      extra += most - 1;
      EXPECT_TRUE(record.stored) << "live record " << record.id << " delivered twice";
    }
  }
  for (const auto& entry : counts) {
    EXPECT_TRUE(known.count(entry.first.second)) << "unknown record " << entry.first.second;
  }
  EXPECT_EQ(missing, 0);
  // A row is deleted before its record is delivered: a failed deletion delivers nothing.
  EXPECT_EQ(extra, 0) << "a record delivered twice (" << failedDeletions << " failed deletions)";
  EXPECT_EQ(queue.Count("Type = '" + kUnwatched + "'"), unwatchedStored);
  EXPECT_GT(live, 0);
  EXPECT_GT(stored, 0);
  RecordProperty("seconds", seconds);
  RecordProperty("live_records", live);
  RecordProperty("stored_records", stored);
  RecordProperty("handlers", static_cast<int>(registered.size()));
  RecordProperty("deliveries_owed", owed);
  RecordProperty("failed_deletions", failedDeletions);
  RecordProperty("passes", module.Passes());
  std::printf(
      "stress: %d s, %d live and %d stored records, %zu handlers, %d deliveries owed, "
      "%d missing, %d second deliveries, %d failed deletions, %d passes, Unload %lld us\n",
      seconds, live, stored, registered.size(), owed, missing, extra, failedDeletions,
      module.Passes(), static_cast<long long>(unloadTook.count()));
}

}  // namespace
}  // namespace reliabilitytest
