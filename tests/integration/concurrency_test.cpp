// Registrations on several threads while live records are published on others, through the
// module's exports and the stand-ins: identifiers stay unique, and every handler whose
// registration had returned before a record was published receives that record exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "contract/names.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/support/module_under_test.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

using testsupport::DeliveryLog;
using testsupport::W;

namespace {

constexpr int kRegistrars = 4;
constexpr int kPerRegistrar = 16;
constexpr int kHandlers = kRegistrars * kPerRegistrar;
constexpr int kPublishers = 4;
constexpr int kPerPublisher = 50;

// Each index instantiates a separate Recorder function, so every registration gets its own
// callback and a log entry tells which one ran.
template <size_t... N>
constexpr std::array<HookLogCallback, sizeof...(N)> MakeRecorders(std::index_sequence<N...>) {
  return {&testsupport::Recorder<static_cast<int>(N)>...};
}
constexpr auto kRecorders = MakeRecorders(std::make_index_sequence<kHandlers>());

TEST(ModuleConcurrency, RegistrationsAndLiveRecordsOverlapSoundly) {
  QorMQ_Reset();
  QorSE_Reset();
  DeliveryLog::Get().Clear();
  testsupport::TempDir dir;
  testsupport::ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  ASSERT_EQ(module.load(0), 0);

  // Guards the three containers below while the threads run; after the joins they are read without
  // it.
  std::mutex lock;
  std::vector<int> registered;                       // recorders whose registration returned
  std::map<std::string, std::set<int>> expectedFor;  // record -> recorders it must reach
  std::vector<int> ids;

  std::vector<std::thread> threads;
  for (int r = 0; r < kRegistrars; ++r) {
    threads.emplace_back([&, r] {
      for (int k = 0; k < kPerRegistrar; ++k) {
        const int recorder = r * kPerRegistrar + k;
        int id = 0;
        // The call is made outside the lock, so registrations can overlap each other and the
        // publishing. The recorder is listed only once the call has returned, so a publisher never
        // expects a handler whose registration is still under way.
        QorSE_CallRoute(contract::kRegHookLogRoute, QOR_W("busy"), kRecorders[recorder], &id);
        std::lock_guard<std::mutex> hold(lock);
        registered.push_back(recorder);
        ids.push_back(id);
      }
    });
  }
  for (int p = 0; p < kPublishers; ++p) {
    threads.emplace_back([&, p] {
      for (int k = 0; k < kPerPublisher; ++k) {
        // The number is unique across publishers (p = 2, k = 3 gives 103), so the text can serve
        // as the key of both maps.
        const std::string record =
            "<A><Type>busy</Type><N>" + std::to_string(p * kPerPublisher + k) + "</N></A>";
        {
          std::lock_guard<std::mutex> hold(lock);
          // The snapshot is taken before publishing. A handler registered in between may receive
          // the record as well, so this set is a minimum and not the exact list of receivers.
          expectedFor[record] = std::set<int>(registered.begin(), registered.end());
        }
        QorMQ_Publish(contract::kAuditEventName, W(record).c_str());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Waiting for the bus comes before Unload, since records still in flight when the module stops
  // could miss their handlers and look like a fault.
  ASSERT_EQ(QorMQ_WaitIdle(120000), 1);
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorSE_Reset();

  // Sorting brings equal identifiers together for adjacent_find. With 64 distinct values, a lowest
  // of 1 and a highest of 64 leave no gaps.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "identifiers repeat";
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), kHandlers);

  // A multiset keeps repeated deliveries to one recorder, which a set would hide.
  std::map<std::string, std::multiset<int>> received;
  for (const auto& entry : DeliveryLog::Get().Entries()) {
    received[testsupport::U8(entry.text)].insert(entry.recorder);
  }
  for (const auto& [record, expected] : expectedFor) {
    // Indexing creates an empty entry for a record that never arrived, so each handler expected
    // for it is reported as missed.
    const std::multiset<int>& got = received[record];
    // This loop covers every receiver, including those beyond the snapshot: late handlers may get
    // the record, but not twice.
    for (int recorder : got) EXPECT_EQ(got.count(recorder), 1u) << record << " twice";
    for (int recorder : expected) EXPECT_EQ(got.count(recorder), 1u) << record << " missed";
  }
}

}  // namespace
