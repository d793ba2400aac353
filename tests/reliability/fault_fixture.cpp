/*
 * Prepares each fault test and judges its outcome by comparing three records: the ids put into the
 * queue table, the ids that reached recorder 1, and the Guids still in the table. Insert fills the
 * first, Delivered rebuilds the second from the shared delivery log, and Left reads the third
 * through a fresh connection. Recorders 2 and 3 serve the live record and the reloaded module, so
 * their deliveries stay out of the row counts.
 */
#include "tests/reliability/fault_fixture.h"

#include "contract/names.h"
#include "tests/support/wide.h"

namespace reliabilitytest {

using testsupport::DeliveryLog;

void FaultTest::SetUp() {
  QorMQ_Reset();
  QorSE_Reset();
  DeliveryLog::Get().Clear();
  testsupport::ClearDebugLines();
  type = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : type) {
    if (c == '/') c = '_';
  }
  // Repeated runs in one process (--gtest_repeat) each get a type of their own too.
  static int run = 0;
  // The counter is shared by all tests of the process, so even equal names differ:
  // "CorruptPage-0", then "CorruptPage-1".
  type += "-" + std::to_string(run++);
  testsupport::QueueFile(dir.DatabasePath()).CreateTable();
}

void FaultTest::TearDown() {
  // Runs before the members are destroyed, so a module still loaded after a failed assertion is
  // unloaded without the fault.
  vfs.Disarm();
  QorSE_Reset();
}

void FaultTest::Insert(const std::string& prefix, int count) {
  testsupport::QueueFile queue(dir.DatabasePath());
  // One transaction, so the poller sees either the whole batch or none of it.
  queue.Exec("begin");
  for (int i = 0; i < count; ++i) {
    const std::string id = prefix + "-" + std::to_string(i);
    queue.Insert({id, type, RecordText(type, id)});
    inserted.push_back(id);
  }
  queue.Exec("commit");
}

void FaultTest::LoadAndRegister() {
  module.Load();
  int answer = -1;
  ASSERT_EQ(QorSE_CallRoute(contract::kRegHookLogRoute, testsupport::W(type).c_str(),
                            testsupport::Recorder<1>, &answer),
            1);
}

std::map<std::string, int> FaultTest::Delivered() {
  std::map<std::string, int> counts;
  for (const testsupport::Delivery& delivery : DeliveryLog::Get().Entries()) {
    if (delivery.recorder == 1) ++counts[IdOf(delivery.text)];
  }
  return counts;
}

bool FaultTest::WaitUntilAllDelivered() {
  for (int pass = 0; pass < 200; ++pass) {
    const auto delivered = Delivered();
    bool all = true;
    // With nothing inserted this stays true, and the wait succeeds at once.
    for (const std::string& id : inserted) all = all && delivered.count(id) > 0;
    if (all) return true;
    if (!module.WaitForPasses(1)) return false;
  }
  return false;
}

std::set<std::string> FaultTest::Left() {
  std::set<std::string> guids;
  testsupport::QueueFile queue(dir.DatabasePath());
  for (const testsupport::Row& row : queue.Rows()) guids.insert(row.guid.value_or(""));
  return guids;
}

int FaultTest::FailedDeletions() {
  int failed = 0;
  for (const std::string& line : testsupport::CapturedNarrowLines()) {
    if (line.find("auditTranslate") != std::string::npos) ++failed;
  }
  return failed;
}

// Call it with the poller stopped: a row delivered between the two reads would be missing from
// both and be reported as lost.
void FaultTest::ExpectNothingLost() {
  const auto delivered = Delivered();
  const auto left = Left();
  for (const std::string& id : inserted) {
    EXPECT_TRUE(delivered.count(id) > 0 || left.count(id) > 0)
        << id << " left the table without having been delivered";
  }
}

void FaultTest::ExpectNoSecondDelivery() {
  int extra = 0;
  // Ids appear here only once delivered, so each count is at least 1; counts of 1 and 3 give 0 + 2
  // = 2 extra.
  for (const auto& entry : Delivered()) extra += entry.second - 1;
  EXPECT_EQ(extra, 0);
  RecordProperty("second_deliveries", extra);
}

void FaultTest::ExpectHostThreadServed() {
  int answer = -1;
  EXPECT_EQ(QorSE_CallRoute(contract::kRegHookLogRoute, testsupport::W(type + "-other").c_str(),
                            testsupport::Recorder<2>, &answer),
            1);
  // The log's size makes the id: after a live record has arrived, the log is longer and the next
  // call gets a new id.
  const std::string id = "live-" + std::to_string(DeliveryLog::Get().Entries().size());
  QorMQ_Publish(contract::kAuditEventName, testsupport::W(RecordText(type + "-other", id)).c_str());
  ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
  int received = 0;
  for (const testsupport::Delivery& delivery : DeliveryLog::Get().Entries()) {
    if (delivery.recorder == 2 && IdOf(delivery.text) == id) ++received;
  }
  EXPECT_EQ(received, 1) << "the live record was not delivered";
}

void FaultTest::Reload(InProcessModule& again) {
  again.Load();
  // The watched types went with Unload; recorder 1 stays registered and is still counted.
  int answer = -1;
  // Registering recorder 1 again would make Delivered() count one record twice.
  ASSERT_EQ(QorSE_CallRoute(contract::kRegHookLogRoute, testsupport::W(type).c_str(),
                            testsupport::Recorder<3>, &answer),
            1);
}

void FaultTest::UnloadAndRecord() {
  RecordProperty("unload_microseconds", static_cast<int>(module.Unload().count()));
}

}  // namespace reliabilitytest
