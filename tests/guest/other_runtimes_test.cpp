// The module as one guest among others: the failures that the module throws and catches inside
// itself (a queue file that is not a database, a stop during a select over a large table, a stop
// while another connection holds the file locked), each run once alone and once with another
// MinGW-w64 runtime loaded into the process before the module (libgcc_s_dw2-1.dll and
// libstdc++-6.dll, as any plugin built with the shared runtime brings them). The process must
// live and the outcome must be the same. Each test runs in a process of its own (one ctest test
// each), so "alone" really is alone.
//
// QOR_OTHER_RUNTIMES (tests/guest/CMakeLists.txt) names the runtime files, comma-separated,
// beside the executable, in the order they load; empty where there is no other runtime to bring
// (Linux, whose C++ runtime every module shares).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/dynamic_library.h"
#include "hostkit/running_process.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/debug_capture.h"
#include "tests/support/lock_holder.h"
#include "tests/support/module_under_test.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"

namespace guesttest {
namespace {

using integrationtest::RegistrationOnOffer;
using std::chrono::milliseconds;
using testsupport::DeliveryLog;

std::vector<std::string> OtherRuntimeFiles() {
  std::vector<std::string> files;
  std::stringstream list(QOR_OTHER_RUNTIMES);
  for (std::string name; std::getline(list, name, ',');) {
    if (!name.empty()) files.push_back(name);
  }
  return files;
}

// Loads the other runtimes for the rest of the process; fails the test when one does not load.
void LoadOtherRuntimes() {
  static std::vector<hostkit::DynamicLibrary> loaded;
  std::string folder = hostkit::ExecutablePath();
  folder = folder.substr(0, folder.find_last_of("/\\") + 1);
  for (const std::string& name : OtherRuntimeFiles()) {
    hostkit::DynamicLibrary library;
    std::string error;
    ASSERT_TRUE(library.Open(folder + name, &error)) << name << ": " << error;
    loaded.push_back(std::move(library));
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WaitForNarrowLine(const std::string& part, milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    for (const std::string& line : testsupport::CapturedNarrowLines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Unload waits for no pause and no busy wait: a stop that is not seen shows as 1 s or more.
constexpr milliseconds kUnloadBound{2000};

class OtherRuntimesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      if (OtherRuntimeFiles().empty()) GTEST_SKIP() << "no other C++ runtime to load here";
      LoadOtherRuntimes();
    }
    QorMQ_Reset();
    QorSE_Reset();
    DeliveryLog::Get().Clear();
    testsupport::ClearDebugLines();
  }
  void TearDown() override { QorSE_Reset(); }

  // Loads the module with a handler for "guest", runs `middle`, unloads within the bound.
  template <typename Middle>
  void Run(Middle middle) {
    testsupport::ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    RegistrationOnOffer registration("guest", testsupport::Recorder<1>);
    ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
    middle();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(module.unload(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kUnloadBound);
    QorSE_Reset();
    module.Close();
  }

  testsupport::TempDir dir;
};

TEST_P(OtherRuntimesTest, AQueueFileThatIsNotADatabase) {
  const std::string junk(8192, '\x5a');
  {
    std::ofstream out(dir.DatabasePath(), std::ios::binary);
    out << junk;
  }
  Run([] { EXPECT_TRUE(WaitForNarrowLine("not a database", std::chrono::minutes(1))); });
  EXPECT_EQ(ReadFile(dir.DatabasePath()), junk);
  EXPECT_TRUE(DeliveryLog::Get().Entries().empty());
}

TEST_P(OtherRuntimesTest, AStopDuringASelectOverALargeTable) {
  constexpr int kRows = 200000;
  testsupport::QueueFile queue(dir.DatabasePath());
  queue.CreateTable();
  queue.InsertOtherRows(kRows);
  queue.Insert({"g-guest", "guest", testsupport::RecordText("guest")});
  queue.Close();
  // Before the select, inside it (it scans every row: no index), after it.
  for (int after : {0, 2, 5, 10, 20, 50}) {
    Run([after] { std::this_thread::sleep_for(milliseconds(after)); });
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(queue.Count("Type = 'other'"), kRows);
  // The one record of the type is either delivered or still queued.
  EXPECT_EQ(DeliveryLog::Get().Entries().size() + queue.Count("Type = 'guest'"), 1u);
}

TEST_P(OtherRuntimesTest, AStopWhileAnotherConnectionHoldsTheFileLocked) {
  testsupport::QueueFile queue(dir.DatabasePath());
  queue.CreateTable();
  queue.Insert({"g-locked", "guest", testsupport::RecordText("guest")});
  queue.Close();
  {
    testsupport::LockHolder holder(dir.DatabasePath());
    // The first pass meets the lock at once and waits for it, up to its busy time-out.
    Run([] { std::this_thread::sleep_for(milliseconds(200)); });
  }
  EXPECT_TRUE(DeliveryLog::Get().Entries().empty());
  EXPECT_EQ(queue.Count("Guid = 'g-locked'"), 1);
}

INSTANTIATE_TEST_SUITE_P(, OtherRuntimesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AfterOtherRuntimes" : "Alone";
                         });

}  // namespace
}  // namespace guesttest
