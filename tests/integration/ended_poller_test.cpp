// A poller thread that ended without Unload's stop (ExitThread from a stored record's callback):
// the next Load starts a poller again, and the stored road resumes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/integration/thread_end.h"
#include "tests/support/module_under_test.h"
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

TEST(EndedPollerTest, TheNextLoadStartsAPollerAgain) {
  if (!CanEndThreads()) GTEST_SKIP() << "a thread here cannot end without unwinding its frames";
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
  EXPECT_TRUE(DeliveryLog::Get().WaitForCount(2, std::chrono::minutes(1)));
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorSE_Reset();
  module.Close();
}

}  // namespace
}  // namespace integrationtest
