// A poller thread that ended without Unload's stop (ExitThread from a stored record's callback):
// the next Load starts a poller again, and the stored road resumes. The thread ends inside the
// store's fetch, whose connection (and its handle on the queue file) it leaves open for good: the
// scenario runs in a child process of the test, whose end closes it, so the shared queue file
// goes with the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>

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
#include "tests/support/watchdog.h"

namespace integrationtest {
namespace {

using testsupport::DeliveryLog;

std::atomic<int> g_calls{0};

// The first stored record ends the thread it came on; every one is logged first.
int QOR_CALL EndingCallback(const WCHAR* text) {
  DeliveryLog::Get().Add(1, text);
  if (g_calls.fetch_add(1) == 0) EndCallingThread();
  return 0;
}

// Run only as the child of the test below.
TEST(EndedPollerTest, ChildEndsThePollerThreadAndLoadsAgain) {
  if (hostkit::GetEnv("QOR_ENDED_POLLER_CHILD") != "1") {
    GTEST_SKIP() << "the child of the test below";
  }
  QorMQ_Reset();
  QorSE_Reset();
  DeliveryLog::Get().Clear();
  g_calls.store(0);
  testsupport::TempDir dir;
  {
    testsupport::QueueFile queue(dir.DatabasePath());
    queue.CreateTable();
    for (const char* guid : {"first", "second"}) {
      queue.Insert({guid, "ending", testsupport::RecordText("ending", "N", guid)});
    }
  }
  testsupport::ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  RegistrationOnOffer registration("ending", EndingCallback);
  ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(1, std::chrono::minutes(1)));
  WaitForEndedThread();

  // Load again, with the module still started: the poller's thread is gone, so a new one starts
  // and its first pass takes the other row.
  EXPECT_EQ(testsupport::CallWithin(testsupport::ModuleUnderTest::UnloadBound(), "Load",
                                    [&] { return module.load(0); }),
            0);
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(2, std::chrono::minutes(1)));
  std::printf("the stored road resumed\n");
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorSE_Reset();
  module.Close();
}

TEST(EndedPollerTest, TheNextLoadStartsAPollerAgain) {
  if (!CanEndThreads()) GTEST_SKIP() << "a thread here cannot end without unwinding its frames";
  testsupport::TempDir dir;  // removes the shared queue file once the child has ended
  const testsupport::ProcessResult child = testsupport::RunProcess(
      {hostkit::ExecutablePath(),
       "--gtest_filter=EndedPollerTest.ChildEndsThePollerThreadAndLoadsAgain"},
      "", {{"QOR_ENDED_POLLER_CHILD", "1"}});
  EXPECT_EQ(child.status, 0) << child.out << child.err;
  EXPECT_NE(child.out.find("the stored road resumed"), std::string::npos) << child.out;
}

}  // namespace
}  // namespace integrationtest
