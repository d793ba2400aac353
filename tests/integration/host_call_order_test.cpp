// The host's calls in an order other than one Load and one Unload, and handlers that misbehave,
// through the exports: a second Load, an Unload without Load or twice, an Unload from within a
// stored record's callback (on the poller's own thread), and a handler whose callback throws on
// either road. Faults show as a crash (a subscription left behind calls into the unloaded module),
// a sanitizer report (a watcher freed under the running loop), or a record that misses a handler.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostkit/module_exports.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/module_under_test.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"
#include "tests/support/wide.h"

namespace integrationtest {
namespace {

using testsupport::CallWithin;
using testsupport::DeliveryLog;
using testsupport::ModuleUnderTest;
using testsupport::Recorder;

using testsupport::WideRecordText;

QorMQStats Stats() {
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  return stats;
}

class HostCallOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QorMQ_Reset();
    QorSE_Reset();
    DeliveryLog::Get().Clear();
    queue.CreateTable();
    queue.Close();
  }
  void TearDown() override { QorSE_Reset(); }

  // Load, with `callbacks` registered for `type` from within it (before the poller starts, so
  // that its first pass already watches the type).
  void LoadWith(const std::string& type, std::vector<HookLogCallback> callbacks) {
    RegistrationOnOffer registration(type, std::move(callbacks));
    // Held to Unload's bound: a Load waits for a thread that an Unload stopped.
    const int loaded = registration.During([&] {
      return CallWithin(ModuleUnderTest::UnloadBound(), "Load", [&] { return module.load(0); });
    });
    ASSERT_EQ(loaded, 0);
  }
  void Queue(const std::string& type, int count) {
    for (int i = 0; i < count; ++i) {
      queue.Insert({type + std::to_string(i), type,
                    testsupport::U8(WideRecordText(type, std::to_string(i)))});
    }
    queue.Close();
  }

  testsupport::TempDir dir;
  testsupport::QueueFile queue{dir.DatabasePath()};
  testsupport::ModuleUnderTest module;
};

TEST_F(HostCallOrderTest, SecondLoadChangesNothing) {
  ASSERT_TRUE(module.Loaded());
  Queue("twice", 3);
  LoadWith("twice", {Recorder<1>});
  ASSERT_EQ(module.load(0), 0);
  EXPECT_EQ(Stats().hookCalls, 1);
  EXPECT_EQ(Stats().liveSubscriptions, 1);
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(3, std::chrono::minutes(1)));
  EXPECT_EQ(module.UnloadWithin(), 0);
  EXPECT_EQ(Stats().liveSubscriptions, 0);
  QorSE_Reset();
  module.Close();
  // With a subscription left behind, this would call into the unloaded module.
  EXPECT_EQ(QorMQ_Publish(kEvent, WideRecordText("twice").c_str()), 0);
  EXPECT_EQ(QorMQ_WaitIdle(60000), 1);
  EXPECT_EQ(DeliveryLog::Get().Entries().size(), 3u);
}

TEST_F(HostCallOrderTest, UnloadWithoutLoadOrTwiceIsHarmless) {
  ASSERT_TRUE(module.Loaded());
  EXPECT_EQ(module.UnloadWithin(), 0);
  EXPECT_EQ(module.UnloadWithin(), 0);
  EXPECT_EQ(Stats().unhookCalls, 0);
  ASSERT_EQ(module.load(0), 0);
  const intptr_t subscription = Stats().liveSubscriptions;
  EXPECT_EQ(subscription, 1);
  EXPECT_EQ(module.UnloadWithin(), 0);
  EXPECT_EQ(module.UnloadWithin(), 0);
  EXPECT_EQ(Stats().unhookCalls, 1);
  EXPECT_EQ(Stats().liveSubscriptions, 0);
  // A second start after all that works as the first.
  Queue("again", 1);
  LoadWith("again", {Recorder<1>});
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(1, std::chrono::minutes(1)));
  EXPECT_EQ(module.UnloadWithin(), 0);
  EXPECT_EQ(Stats().unhookCalls, 2);
}

// Unload called from a stored record's callback runs on the poller thread: it must neither wait
// for that thread nor free what the loop still uses. The record in hand is delivered; the rest of
// the batch stays queued for the next Load; the host's next Unload (on its own thread) waits for
// the thread's end, so the module can then go.
decltype(hostkit::PluginExports::unload) g_unload = nullptr;
std::atomic<int> g_unloadsInCallback{0};
std::atomic<long long> g_longestUnloadInCallbackMs{0};

int QOR_CALL UnloadingRecorder(const WCHAR* text) {
  if (g_unloadsInCallback.fetch_add(1) == 0) {
    const auto start = std::chrono::steady_clock::now();
    g_unload();
    g_longestUnloadInCallbackMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  }
  DeliveryLog::Get().Add(1, text);
  return 0;
}

TEST_F(HostCallOrderTest, UnloadFromAStoredRecordsCallback) {
  ASSERT_TRUE(module.Loaded());
  g_unload = module.unload;
  g_unloadsInCallback.store(0);
  Queue("self", 5);
  LoadWith("self", {UnloadingRecorder});
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(1, std::chrono::minutes(1)));
  EXPECT_LT(g_longestUnloadInCallbackMs.load(), 2000);
  EXPECT_EQ(Stats().liveSubscriptions, 0);  // that Unload did its work
  EXPECT_EQ(DeliveryLog::Get().Entries().size(), 1u);
  EXPECT_EQ(queue.Count(), 4);  // not taken once the stop was asked
  queue.Close();

  // Loaded again (the handlers stayed), the module polls again: the four left and one more reach
  // both handlers; then the host's own Unload and the unloading.
  g_unloadsInCallback.store(1);  // no further Unload from the callback
  Queue("self", 1);
  LoadWith("self", {Recorder<2>});
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(11, std::chrono::minutes(1)));
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorSE_Reset();
  module.Close();
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{1, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
}

// A callback that throws. Where every module of the process shares one C++ runtime the exception
// reaches the module, which contains it; where each module carries its own (the Windows build),
// an exception cannot cross into another module at all, and plugin authors are told not to throw.
int QOR_CALL Throwing(const WCHAR*) { throw std::runtime_error("handler failed"); }

TEST_F(HostCallOrderTest, AThrowingHandlerKeepsTheRecordFromNoOtherOnEitherRoad) {
  if (!QOR_ONE_CXX_RUNTIME) GTEST_SKIP() << "each module has a C++ runtime of its own here";
  ASSERT_TRUE(module.Loaded());
  // Stored: each row is gone once read, so the second handler must get it.
  Queue("throws", 2);
  LoadWith("throws", {Throwing, Recorder<2>});
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(2, std::chrono::minutes(1)));
  // Live, on the bus's own thread: an escape would end the process.
  EXPECT_EQ(QorMQ_Publish(kEvent, WideRecordText("throws", "live").c_str()), 1);
  ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
  ASSERT_EQ(DeliveryLog::Get().Entries().size(), 3u);
  EXPECT_EQ(testsupport::U8(DeliveryLog::Get().Entries()[2].text),
            testsupport::U8(WideRecordText("throws", "live")));
  EXPECT_EQ(module.UnloadWithin(), 0);
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(queue.Count(), 0);
}

}  // namespace
}  // namespace integrationtest
