// A host that unloads the library without calling Unload first: the poller thread holds the
// module's image, so it goes on running in it instead of returning into unmapped code. The
// scenario runs in a child process of the test: the poller it leaves running may hold the shared
// queue file open until that process ends, and the test removes the file after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "hostkit/environment.h"
#include "hostkit/running_process.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/integration/thread_end.h"
#include "tests/support/module_under_test.h"
#include "tests/support/process_runner.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"

namespace integrationtest {
namespace {

using testsupport::DeliveryLog;

std::atomic<int> g_calls{0};
std::atomic<bool> g_entered{false};
std::atomic<bool> g_freed{false};

// The first stored record holds the poller thread until the host has unloaded the library.
int QOR_CALL HeldUntilFreed(const WCHAR* text) {
  DeliveryLog::Get().Add(1, text);
  if (g_calls.fetch_add(1) == 0) {
    g_entered.store(true);
    while (!g_freed.load()) std::this_thread::yield();
  }
  return 0;
}

// Run only as the child of the test below.
TEST(ForgottenUnloadTest, ChildFreesTheLibraryWithoutUnload) {
  if (hostkit::GetEnv("QOR_FORGOTTEN_UNLOAD_CHILD") != "1") {
    GTEST_SKIP() << "the child of the test below";
  }
  QorMQ_Reset();
  QorSE_Reset();
  DeliveryLog::Get().Clear();
  testsupport::TempDir dir;
  {
    testsupport::QueueFile queue(dir.DatabasePath());
    queue.CreateTable();
    for (const char* guid : {"first", "second"}) {
      queue.Insert({guid, "held", testsupport::RecordText("held", "N", guid)});
    }
  }
  testsupport::ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  RegistrationOnOffer registration("held", HeldUntilFreed);
  ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
  while (!g_entered.load()) std::this_thread::yield();
  module.Close();  // no Unload
  g_freed.store(true);
  // The callback returns into the module, which deletes and delivers the other row of the same
  // fetch at once: its code still runs.
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(2, std::chrono::minutes(1)));
  std::printf("the poller ran on\n");
}

TEST(ForgottenUnloadTest, FreeLibraryWithoutUnloadLeavesThePollerRunningInItsImage) {
  if (!ThreadsHoldTheModule()) GTEST_SKIP() << "the module's threads hold no image here";
  testsupport::TempDir dir;  // removes the shared queue file once the child has ended
  const testsupport::ProcessResult child = testsupport::RunProcess(
      {hostkit::ExecutablePath(),
       "--gtest_filter=ForgottenUnloadTest.ChildFreesTheLibraryWithoutUnload"},
      "", {{"QOR_FORGOTTEN_UNLOAD_CHILD", "1"}});
  EXPECT_EQ(child.status, 0) << child.out << child.err;
  EXPECT_NE(child.out.find("the poller ran on"), std::string::npos) << child.out;
}

}  // namespace
}  // namespace integrationtest
