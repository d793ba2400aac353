// A queue whose unhook does not wait for the callbacks it is running (the host's contract does not
// promise that it does): Unload still returns only once a live callback running on another thread
// has returned, so the host may unload the library right after.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/module_under_test.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"

namespace integrationtest {
namespace {

using testsupport::DeliveryLog;

std::atomic<bool> g_entered{false};
std::atomic<bool> g_unhooked{false};
std::atomic<bool> g_unloadReturned{false};

void QOR_CALL SeeUnhook(int call, void* /*context*/) {
  if (call == QorMQ_CallUnhook) g_unhooked.store(true);
}

// Runs on until Unload has unhooked, and a while after unless Unload returns meanwhile: an Unload
// that does not wait for it returns before it has logged its record.
int QOR_CALL SlowLiveCallback(const WCHAR* text) {
  g_entered.store(true);
  while (!g_unhooked.load()) std::this_thread::yield();
  for (int turn = 0; turn < 10000 && !g_unloadReturned.load(); ++turn) std::this_thread::yield();
  DeliveryLog::Get().Add(1, text);
  return 0;
}

TEST(LiveUnloadTest, UnloadWaitsForARunningLiveCallbackWhenTheUnhookDoesNot) {
  QorMQ_Reset();
  QorSE_Reset();
  DeliveryLog::Get().Clear();
  testsupport::TempDir dir;
  testsupport::ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  RegistrationOnOffer registration("slow", SlowLiveCallback);
  ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
  QorMQ_SetUnhookWaits(0);
  QorMQ_SetCallObserver(SeeUnhook, nullptr);
  ASSERT_EQ(QorMQ_Publish(kEvent, testsupport::WideRecordText("slow", "live").c_str()), 1);
  while (!g_entered.load()) std::this_thread::yield();

  EXPECT_EQ(module.UnloadWithin(), 0);
  g_unloadReturned.store(true);
  const size_t loggedAtReturn = DeliveryLog::Get().Entries().size();
  EXPECT_EQ(loggedAtReturn, 1u) << "Unload returned while the live callback ran";
  if (loggedAtReturn != 1) {
    ASSERT_EQ(QorMQ_WaitIdle(60000), 1);  // no FreeLibrary under it
  }
  QorSE_Reset();
  module.Close();  // at once: the callback has returned out of the module
  EXPECT_EQ(QorMQ_WaitIdle(60000), 1);
  QorMQ_Reset();
}

}  // namespace
}  // namespace integrationtest
