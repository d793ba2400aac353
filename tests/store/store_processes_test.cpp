// The store in other processes (store_drainer): two consumers draining one file while a writer
// fills it, a consumer killed in the middle of a slow batch, and a row too large for the address
// space a consumer has left.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/running_process.h"
#include "tests/store/store_fixture.h"
#include "tests/support/process_runner.h"

namespace storetest {
namespace {

using testsupport::RunningProcess;

std::string Drainer() {
  return (std::filesystem::path(hostkit::ExecutablePath()).parent_path() / QOR_STORE_DRAINER)
      .string();
}

// The records a drainer's output says it received.
std::vector<std::string> Received(const std::string& out) {
  std::vector<std::string> received;
  testsupport::ProcessResult result;
  result.out = out;
  for (const std::string& line : result.OutLines()) {
    if (line.rfind("got ", 0) == 0) received.push_back(line.substr(4));
  }
  return received;
}

class ProcessesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    queue.CreateTable();
    queue.Close();
  }
  std::unique_ptr<RunningProcess> Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> commandLine{Drainer()};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    auto drainer = std::make_unique<RunningProcess>(commandLine);
    return drainer;
  }
};

TEST_F(ProcessesTest, TwoConsumersWhileAWriterFillsDeliverEachRowOnce) {
  auto first = Start({"shared"});
  auto second = Start({"shared"});
  ASSERT_TRUE(first->ReadUntil("ready"));
  ASSERT_TRUE(second->ReadUntil("ready"));
  constexpr int kRows = 900;
  for (int batch = 0; batch < kRows / 10; ++batch) {
    InsertAll(RowsOf("shared", "b" + std::to_string(batch) + "-", 10));
    queue.Close();
  }
  first->CloseInput();
  second->CloseInput();
  const testsupport::ProcessResult a = first->Finish();
  const testsupport::ProcessResult b = second->Finish();
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  std::map<std::string, int> deliveries;
  for (const auto* result : {&a, &b}) {
    for (const std::string& record : Received(result->out)) ++deliveries[record];
  }
  EXPECT_EQ(deliveries.size(), static_cast<size_t>(kRows));
  for (const auto& entry : deliveries) EXPECT_EQ(entry.second, 1) << entry.first;
  EXPECT_EQ(queue.Count(), 0);
}

TEST_F(ProcessesTest, AConsumerKilledDuringASlowBatchLosesAtMostOneRecord) {
  InsertAll(RowsOf("slow", "s", 50));
  queue.Close();
  auto drainer = Start({"slow", "100"});
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(drainer->ReadUntil("got "));
  drainer->Terminate();
  const testsupport::ProcessResult result = drainer->Finish();
  const size_t delivered = 10 + Received(result.out).size();
  const size_t left = static_cast<size_t>(queue.Count());
  EXPECT_LE(delivered + left, 50u);
  EXPECT_GE(delivered + left, 49u) << delivered << " delivered, " << left << " still queued";
}

// Within the fetch's bound but beyond what the process can still allocate: the row is passed over
// with one line and stays; the rows behind it arrive.
TEST_F(ProcessesTest, ARowTooLargeForTheAddressSpaceLeftDoesNotStallTheRowsBehindIt) {
  InsertAll({{"before", "large", "before"},
             {"large", "large", std::string(64u << 20, 'x')},
             {"after", "large", "after"}});
  queue.Close();
  auto drainer = Start({"large", "0", std::to_string(1u << 30), "24"});
  std::string line;
  ASSERT_TRUE(drainer->ReadLine(&line));
  if (line == "limit unsupported") {
    drainer->Finish();
    GTEST_SKIP() << "no address-space limit can be set in this build";
  }
  drainer->CloseInput();
  const testsupport::ProcessResult result = drainer->Finish();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Received(result.out), (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(queue.Count(), 1);
}

}  // namespace
}  // namespace storetest
