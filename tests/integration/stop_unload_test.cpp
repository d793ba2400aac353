// Stopping the poller, each time followed at once by unloading the module, at the moments that
// matter: before the thread's first pass, while it pauses, while it waits inside SQLite for a file
// that another connection holds locked, and while a statement of the store runs that would never
// end by itself. Once Unload has returned the thread must not touch anything of the module, so a
// fault shows as a crash, a sanitizer report or a hang in a later round; Unload itself is held to
// its bound (ModuleUnderTest::UnloadWithin). Every case runs QOR_STOP_REPEATS rounds (200 by
// default); the plain cycles of loading and unloading run QOR_LOAD_CYCLES rounds (5000 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "contract/names.h"
#include "hostkit/environment.h"
#include "hostkit/running_process.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/lock_holder.h"
#include "tests/support/module_under_test.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace integrationtest {
namespace {

using testsupport::DeliveryLog;
using testsupport::FaultVfs;
using testsupport::Recorder;

int Repeats() { return std::stoi(hostkit::GetEnv("QOR_STOP_REPEATS", "200")); }
// QOR_DEFAULT_LOAD_CYCLES comes from tests/integration/CMakeLists.txt.
int Cycles() {
  return std::stoi(hostkit::GetEnv("QOR_LOAD_CYCLES", std::to_string(QOR_DEFAULT_LOAD_CYCLES)));
}

std::string Record(int round) {
  return testsupport::RecordText("stop", "Round", std::to_string(round));
}

class StopThenUnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QorMQ_Reset();
    QorSE_Reset();
    DeliveryLog::Get().Clear();
  }

  // One round: load the module, let the host register "stop" from within Load, run `middle`,
  // Unload, forget the route, unload the module.
  template <typename Middle>
  void Round(Middle middle) {
    testsupport::ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    RegistrationOnOffer registration("stop", Recorder<1>);
    ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
    // A fresh registry each time: the previous round's module really went away.
    ASSERT_EQ(registration.Answer(), 1);
    middle();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(module.UnloadWithin(), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    longestUnload = std::max(longestUnload, took);
    // Within one busy step and the callback in hand; a stop that is never seen waits out a
    // pause of 1, 5 or 10 s. The bound is the watchdog's: 2 s, widened for a run under valgrind,
    // which runs one thread at a time.
    EXPECT_LT(took, testsupport::ModuleUnderTest::UnloadBound());
    QorSE_Reset();
    module.Close();
  }

  void TearDown() override {
    // A figure for docs/reliability.md; each Round asserts its bound.
    RecordProperty("longest_unload_microseconds", static_cast<int>(longestUnload.count()));
  }

  std::chrono::microseconds longestUnload{0};
  testsupport::TempDir dir;
  FaultVfs vfs;  // forwards only; counts the lock refusals that the module runs into
};

TEST_F(StopThenUnloadTest, BeforeTheFirstPass) {
  int roundsThatOpenedTheFile = 0;
  for (int round = 0; round < Repeats(); ++round) {
    vfs.ResetCounts(contract::kQueueFileName);
    Round([] {});
    if (vfs.Seen(FaultVfs::Operation::Open) > 0) ++roundsThatOpenedTheFile;
    if (HasFatalFailure()) return;
  }
  RecordProperty("rounds_in_which_the_first_pass_had_begun", roundsThatOpenedTheFile);
  EXPECT_TRUE(DeliveryLog::Get().Entries().empty());
}

TEST_F(StopThenUnloadTest, DuringAPause) {
  testsupport::QueueFile queue(dir.DatabasePath());
  queue.CreateTable();
  for (int round = 0; round < Repeats(); ++round) {
    queue.Insert({"g" + std::to_string(round), "stop", Record(round)});
    queue.Close();
    // The record is delivered in the first pass; right after it the thread pauses 1000 ms.
    Round(
        [&] { ASSERT_TRUE(DeliveryLog::Get().WaitForCount(round + 1, std::chrono::minutes(1))); });
    if (HasFatalFailure()) return;
    EXPECT_EQ(queue.Count(), 0);
  }
  EXPECT_EQ(DeliveryLog::Get().Entries().size(), static_cast<size_t>(Repeats()));
}

TEST_F(StopThenUnloadTest, DuringAFetchOfALockedDatabase) {
  testsupport::QueueFile queue(dir.DatabasePath());
  queue.CreateTable();
  // Does this process's VFS see the module's connections? Only where the module uses the same
  // SQLite library (Linux: the system's shared one; the Windows DLL has its own inside).
  queue.Insert({"g-probe", "stop", Record(-2)});
  queue.Close();
  vfs.ResetCounts(contract::kQueueFileName);
  Round([&] { ASSERT_TRUE(DeliveryLog::Get().WaitForCount(1, std::chrono::minutes(1))); });
  if (vfs.Seen(FaultVfs::Operation::Open) == 0) {
    GTEST_SKIP() << "the module's SQLite is not this process's: its lock attempts are not seen";
  }
  DeliveryLog::Get().Clear();
  queue.Insert({"g-locked", "stop", Record(-1)});
  queue.Close();
  for (int round = 0; round < Repeats(); ++round) {
    testsupport::LockHolder holder(dir.DatabasePath());
    const int refusals = vfs.LockRefusals();
    // Two refusals: the module's connection has met the lock and its busy wait has stepped.
    Round([&] { ASSERT_TRUE(vfs.WaitForLockRefusals(refusals + 2, 60000)); });
    if (HasFatalFailure()) return;
  }
  // The fetch never got past the lock: the row was not read, so it is still there.
  EXPECT_TRUE(DeliveryLog::Get().Entries().empty());
  EXPECT_EQ(queue.Count("Guid = 'g-locked'"), 1);
}

// True while another connection reads the file: an exclusive transaction cannot begin.
bool SomeoneReads(const std::string& path) {
  testsupport::QueueFile probe(path, 0);
  try {
    probe.Exec("begin exclusive");
  } catch (const std::runtime_error&) {
    return true;
  }
  probe.Exec("rollback");
  return false;
}

TEST_F(StopThenUnloadTest, DuringAStatementThatNeverEnds) {
  // In the table's place a view whose rows never end, none of them of the type watched: the
  // store's select of the type scans it for as long as nothing interrupts the statement, so only
  // the stop reaching the running statement lets Unload return.
  testsupport::QueueFile queue(dir.DatabasePath());
  // It starts from a table, so that the statement holds the file for reading while it runs.
  queue.Exec("create table origin(i); insert into origin values (1)");
  queue.Exec(
      "create view auditTranslate as with recursive n(i) as (select i from origin union all "
      "select i + 1 from n) select 'g' || i as Guid, case when i = 0 then 'stop' else 'other' "
      "end as Type, 'c' as Content from n");
  queue.Close();
  Round([&] {
    // The scan has begun once the file is seen read for a while on end: the table test before
    // it reads for an instant only (and a probe that met it may make it wait a step).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int seen = 0;
    while (seen < 5) {
      seen = SomeoneReads(dir.DatabasePath()) ? seen + 1 : 0;
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the fetch never read the file";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  EXPECT_EQ(DeliveryLog::Get().Entries().size(), 0u);
}

TEST_F(StopThenUnloadTest, CyclesOfLoadAndUnload) {
  // load, Load, Unload, unload: after the stress of the reliability suite, the module must come
  // and go cleanly, with a fresh registry every time, no thread left behind and every
  // thread-local slot and handle that a load takes given back (a host that reloads its plugins
  // must not run out of them). The first round takes what stays for the life of the process.
  Round([] {});
  if (HasFatalFailure()) return;
  const hostkit::ProcessSlots before = hostkit::CountProcessSlots();
  for (int cycle = 1; cycle < Cycles(); ++cycle) {
    Round([] {});
    if (HasFatalFailure()) return;
  }
  const hostkit::ProcessSlots after = hostkit::CountProcessSlots();
  RecordProperty("free_tls_slots_before", before.freeTlsSlots);
  RecordProperty("free_tls_slots_after", after.freeTlsSlots);
  RecordProperty("open_handles_before", before.openHandles);
  RecordProperty("open_handles_after", after.openHandles);
  EXPECT_GT(before.freeTlsSlots, 0);
  EXPECT_EQ(after.freeTlsSlots, before.freeTlsSlots);
  // Each Unload is watched from a thread of its own, over which Wine opens one handle of its own
  // once (32 against 31, after 500 cycles as after 5000); what a cycle leaked would count once a
  // cycle.
  constexpr int kOnceOnly = 2;
  EXPECT_LE(after.openHandles, before.openHandles + kOnceOnly);
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  EXPECT_EQ(stats.liveSubscriptions, 0);
  EXPECT_EQ(stats.unhookCalls, Cycles());
}

TEST_F(StopThenUnloadTest, CyclesWithALiveRecordEachGiveBackWhatTheyTake) {
  // As above, with a live record delivered in every cycle: the message queue's threads run the
  // module's code too, and what the module's runtime gave them must not outlive the module.
  const auto cycle = [&](int round) {
    Round([&] {
      ASSERT_EQ(QorMQ_Publish(kEvent, testsupport::W(Record(round)).c_str()), 1);
      ASSERT_TRUE(DeliveryLog::Get().WaitForCount(round + 1, std::chrono::minutes(1)));
    });
  };
  // Counted with the queue's dispatcher threads ended (they come and go as the queue needs
  // them); a thread that ran the module's code must have taken nothing that stays once it ends.
  cycle(0);
  if (HasFatalFailure()) return;
  QorMQ_Reset();
  const hostkit::ProcessSlots before = hostkit::CountProcessSlots();
  const int cycles = 1 + Cycles() / 10;
  for (int round = 1; round < cycles; ++round) {
    cycle(round);
    if (HasFatalFailure()) return;
  }
  QorMQ_Reset();
  const hostkit::ProcessSlots after = hostkit::CountProcessSlots();
  RecordProperty("open_handles_before", before.openHandles);
  RecordProperty("open_handles_after", after.openHandles);
  EXPECT_EQ(after.freeTlsSlots, before.freeTlsSlots);
  // Wine opens a few handles of its own once, some tens of cycles in (3, whether after 100 or
  // 2000 cycles); what a cycle leaked would count once a cycle.
  constexpr int kOnceOnly = 8;
  EXPECT_LE(after.openHandles, before.openHandles + kOnceOnly);
  EXPECT_EQ(DeliveryLog::Get().Entries().size(), static_cast<size_t>(cycles));
}

}  // namespace
}  // namespace integrationtest
