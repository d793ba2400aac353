// The message-queue stand-in: delivery on the bus's own threads, concurrency, unhooking, the
// unavailable service and the counters.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contract/closed_libraries.h"
#include "standins/mq/mq_control.h"
#include "tests/support/wide.h"

namespace {

using testsupport::U8;
using testsupport::W;

// Guards every wait in these tests, so that a broken bus fails instead of hanging.
constexpr uint32_t kGuardMs = 30000;
// Hooking, publishing and unhooking must all use this exact text, because the bus compares names
// with regard to case.
const WCHAR* const kEvent = QOR_W("TEST_EVENT");

// What one subscriber saw, shared with its callback through the context pointer.
struct Recorder {
  // Guards the fields below while callbacks may run. The tests read them without it only once the
  // bus is idle or the callbacks have ended.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> payloads;
  std::set<std::thread::id> threads;
  int running = 0;
  // The highest value that running has reached; it does not fall when callbacks return.
  int mostAtOnce = 0;
  bool release = true;  // a callback returns only when this is true

  // Records the call, then stays inside until release is true, which lets a test hold a callback
  // open for as long as it needs.
  static int QOR_CALL Callback(const WCHAR* payload, void* context) {
    auto* self = static_cast<Recorder*>(context);
    std::unique_lock<std::mutex> lock(self->mutex);
    self->payloads.push_back(U8(payload));
    self->threads.insert(std::this_thread::get_id());
    // The increment comes first, so with one callback already inside the second one compares
    // against 2.
    self->mostAtOnce = std::max(self->mostAtOnce, ++self->running);
    // Wakes a test that waits in WaitFor for running to reach a number.
    self->changed.notify_all();
    // Waiting gives up the mutex, so a second callback can enter meanwhile. After the guard time
    // the callback goes on even without a release.
    self->changed.wait_for(lock, std::chrono::milliseconds(kGuardMs),
                           [&] { return self->release; });
    --self->running;
    self->changed.notify_all();
    return 0;
  }

  // Waits until `predicate` holds under the lock (bounded by the guard).
  template <typename Predicate>
  bool WaitFor(Predicate predicate) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), predicate);
  }
  // The flag stays true, so callbacks that start later pass straight through.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return payloads.size();
  }
};

// The bus is shared by the whole process. Resetting it on both sides of a test keeps subscriptions
// and counters from reaching the next one.
class MqBusTest : public ::testing::Test {
 protected:
  void SetUp() override { QorMQ_Reset(); }
  void TearDown() override { QorMQ_Reset(); }

  static QorMQStats Stats() {
    QorMQStats stats{};
    QorMQ_GetStats(&stats);
    return stats;
  }
};

TEST_F(MqBusTest, DeliversEveryPayloadOffThePublishersThread) {
  Recorder recorder;
  const intptr_t id = MQHookEvent(kEvent, &Recorder::Callback, &recorder);
  ASSERT_NE(id, 0);
  for (int i = 0; i < 20; ++i) {
    // The result is the number of subscribers the payload was queued for: 1 here, and 0 for a name
    // that nobody hooked.
    EXPECT_EQ(QorMQ_Publish(kEvent, W("record " + std::to_string(i)).c_str()), 1);
  }
  EXPECT_EQ(QorMQ_Publish(QOR_W("OTHER_EVENT"), QOR_W("x")), 0);
  ASSERT_EQ(QorMQ_WaitIdle(kGuardMs), 1);

  std::multiset<std::string> expected;
  // Several threads deliver, so the order is open. A multiset ignores it and still shows a lost or
  // doubled payload.
  for (int i = 0; i < 20; ++i) expected.insert("record " + std::to_string(i));
  EXPECT_EQ(std::multiset<std::string>(recorder.payloads.begin(), recorder.payloads.end()),
            expected);
  EXPECT_EQ(recorder.threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(MqBusTest, PublishQueuesForEverySubscriberOfTheNameAndPassesTheContext) {
  Recorder first, second, other;
  MQHookEvent(kEvent, &Recorder::Callback, &first);
  MQHookEvent(kEvent, &Recorder::Callback, &second);
  MQHookEvent(QOR_W("test_event"), &Recorder::Callback, &other);  // names differ in case
  EXPECT_EQ(QorMQ_Publish(kEvent, QOR_W("")), 2);
  ASSERT_EQ(QorMQ_WaitIdle(kGuardMs), 1);
  EXPECT_EQ(first.payloads, std::vector<std::string>{""});
  EXPECT_EQ(second.payloads, std::vector<std::string>{""});
  EXPECT_TRUE(other.payloads.empty());
}

TEST_F(MqBusTest, CallbacksRunConcurrently) {
  Recorder recorder;
  // Set before the hook exists, so no callback can slip through before the test wants it to.
  recorder.release = false;
  MQHookEvent(kEvent, &Recorder::Callback, &recorder);
  QorMQ_Publish(kEvent, QOR_W("a"));
  QorMQ_Publish(kEvent, QOR_W("b"));
  // Both callbacks are inside at once: neither returns before the release.
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.running == 2; }));
  recorder.Release();
  ASSERT_EQ(QorMQ_WaitIdle(kGuardMs), 1);
  EXPECT_EQ(recorder.mostAtOnce, 2);
  // Both callbacks were held at the same time, so they cannot have shared a thread.
  EXPECT_EQ(recorder.threads.size(), 2u);
}

TEST_F(MqBusTest, UnhookStopsDeliveryAndWaitsForTheRunningCall) {
  Recorder recorder;
  recorder.release = false;
  const intptr_t id = MQHookEvent(kEvent, &Recorder::Callback, &recorder);
  QorMQ_Publish(kEvent, QOR_W("in flight"));
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.running == 1; }));
  QorMQ_Publish(kEvent, QOR_W("queued behind"));  // may still sit in the queue

  std::atomic<bool> finishedWhenUnhookReturned{false};
  // Unhooking blocks until the running callback returns. Done on the test's own thread, it would
  // keep Release below from being reached until the guard time ran out.
  std::thread unhooker([&] {
    EXPECT_EQ(MQUnHookEvent(kEvent, id), 1);
    std::lock_guard<std::mutex> lock(recorder.mutex);
    // Sampled right after the unhook returned. The callback lowers running under this mutex just
    // before it returns, so 0 means that the call had finished.
    finishedWhenUnhookReturned = recorder.running == 0;
  });
  // The counter moves as Unhook starts; from then on it is blocked on the running call, which
  // ends only with the release.
  while (Stats().unhookCalls == 0) std::this_thread::yield();
  recorder.Release();
  unhooker.join();
  EXPECT_TRUE(finishedWhenUnhookReturned);

  // "queued behind" may or may not have been delivered, so the count is 1 or 2. The test compares
  // it with itself later instead of with a fixed number.
  const size_t seen = recorder.Count();
  EXPECT_EQ(QorMQ_Publish(kEvent, QOR_W("after")), 0);
  ASSERT_EQ(QorMQ_WaitIdle(kGuardMs), 1);
  EXPECT_EQ(recorder.Count(), seen);
  EXPECT_EQ(MQUnHookEvent(kEvent, id), 0);  // already ended
}

// Each of the four refused calls has a wrong, null or zero argument and must leave the
// subscription alive; the matching pair then ends it.
TEST_F(MqBusTest, UnhookNeedsTheNameAndIdentifierItWasMadeWith) {
  Recorder recorder;
  const intptr_t id = MQHookEvent(kEvent, &Recorder::Callback, &recorder);
  EXPECT_EQ(MQUnHookEvent(QOR_W("OTHER_EVENT"), id), 0);
  EXPECT_EQ(MQUnHookEvent(kEvent, id + 1), 0);
  EXPECT_EQ(MQUnHookEvent(nullptr, id), 0);
  EXPECT_EQ(MQUnHookEvent(kEvent, 0), 0);
  EXPECT_EQ(Stats().liveSubscriptions, 1);
  EXPECT_EQ(MQUnHookEvent(kEvent, id), 1);
  EXPECT_EQ(Stats().liveSubscriptions, 0);
}

// A callback that ends its own subscription, or another one, from a dispatcher thread.
struct SelfUnhooker {
  intptr_t ownId = 0;
  intptr_t otherId = 0;  // ended too when not 0
  std::atomic<int> calls{0};
  // Starts at -1, which is neither of the results 0 and 1, so a callback that never ran can be
  // told from a refused unhook.
  std::atomic<int> ownResult{-1};

  static int QOR_CALL Callback(const WCHAR*, void* context) {
    auto* self = static_cast<SelfUnhooker*>(context);
    ++self->calls;
    // The result is ignored, because the other callback may already have ended that subscription
    // itself.
    if (self->otherId != 0) MQUnHookEvent(kEvent, self->otherId);
    self->ownResult = MQUnHookEvent(kEvent, self->ownId);
    return 0;
  }
};

TEST_F(MqBusTest, ACallbackMayEndItsOwnSubscription) {
  SelfUnhooker unhooker;
  // The identifier has to be stored before the publish, since the callback reads it on another
  // thread.
  unhooker.ownId = MQHookEvent(kEvent, &SelfUnhooker::Callback, &unhooker);
  QorMQ_Publish(kEvent, QOR_W("one"));
  ASSERT_EQ(QorMQ_WaitIdle(kGuardMs), 1);
  // The unhook runs inside the very call it would normally wait for, so it must not wait for that
  // one.
  EXPECT_EQ(unhooker.ownResult, 1);
  EXPECT_EQ(QorMQ_Publish(kEvent, QOR_W("two")), 0);
  ASSERT_EQ(QorMQ_WaitIdle(kGuardMs), 1);
  EXPECT_EQ(unhooker.calls, 1);
  EXPECT_EQ(Stats().liveSubscriptions, 0);
}

// Two callbacks, both running, each ends the other's subscription and then its own.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable changed;
  // Only goes up, so a callback that checks late still sees 2.
  int inside = 0;
};

struct CrossUnhooker : SelfUnhooker {
  Rendezvous* meeting = nullptr;

  static int QOR_CALL Callback(const WCHAR* payload, void* context) {
    Rendezvous& meeting = *static_cast<CrossUnhooker*>(context)->meeting;
    {
      // The lock ends with this block, before the unhooking starts, so neither callback blocks in
      // MQUnHookEvent while it holds the mutex the other one needs.
      std::unique_lock<std::mutex> lock(meeting.mutex);
      ++meeting.inside;
      meeting.changed.notify_all();
      // Holds the first callback until the second has arrived, so that each unhook can meet a
      // running call of the other subscription.
      meeting.changed.wait_for(lock, std::chrono::milliseconds(kGuardMs),
                               [&] { return meeting.inside == 2; });
    }
    return SelfUnhooker::Callback(payload, context);
  }
};

TEST_F(MqBusTest, CallbacksThatEndEachOthersSubscriptionsDoNotDeadlock) {
  Rendezvous meeting;
  CrossUnhooker a, b;
  a.meeting = b.meeting = &meeting;
  a.ownId = MQHookEvent(kEvent, &CrossUnhooker::Callback, &a);
  b.ownId = MQHookEvent(kEvent, &CrossUnhooker::Callback, &b);
  // Both identifiers must be known before either callback can run, so they are exchanged before
  // the publish.
  a.otherId = b.ownId;
  b.otherId = a.ownId;
  EXPECT_EQ(QorMQ_Publish(kEvent, QOR_W("both")), 2);
  ASSERT_EQ(QorMQ_WaitIdle(kGuardMs), 1);
  EXPECT_EQ(meeting.inside, 2);
  EXPECT_EQ(a.calls + b.calls, 2);
  EXPECT_EQ(Stats().liveSubscriptions, 0);
}

TEST_F(MqBusTest, InitFollowsAvailabilityAndResetMakesItAvailable) {
  EXPECT_NE(Init(), 0);
  QorMQ_SetAvailable(0);
  EXPECT_EQ(Init(), 0);
  QorMQ_SetAvailable(1);
  EXPECT_NE(Init(), 0);
  // Left unavailable on purpose, so that the reset has something to restore.
  QorMQ_SetAvailable(0);
  QorMQ_Reset();
  EXPECT_NE(Init(), 0);
}

TEST_F(MqBusTest, StatsCountEveryCallAndResetZeroesThem) {
  Recorder recorder;
  Init();
  Init();
  const intptr_t first = MQHookEvent(kEvent, &Recorder::Callback, &recorder);
  const intptr_t second = MQHookEvent(kEvent, &Recorder::Callback, &recorder);
  EXPECT_EQ(MQHookEvent(kEvent, nullptr, nullptr), 0);  // counted, not made
  EXPECT_NE(first, second);
  MQUnHookEvent(kEvent, 0);
  MQUnHookEvent(kEvent, first);

  const QorMQStats stats = Stats();
  EXPECT_EQ(stats.initCalls, 2);
  // Refused calls count as well: two hooks were made and one was refused, which gives 3. In the
  // same way the unhook with identifier 0 counts towards the 2, while one subscription of the two
  // stays alive.
  EXPECT_EQ(stats.hookCalls, 3);
  EXPECT_EQ(stats.unhookCalls, 2);
  EXPECT_EQ(stats.lastUnhookId, first);
  EXPECT_EQ(stats.liveSubscriptions, 1);

  QorMQ_Reset();
  const QorMQStats cleared = Stats();
  EXPECT_EQ(cleared.initCalls, 0);
  EXPECT_EQ(cleared.hookCalls, 0);
  EXPECT_EQ(cleared.unhookCalls, 0);
  EXPECT_EQ(cleared.lastUnhookId, 0);
  EXPECT_EQ(cleared.liveSubscriptions, 0);
  EXPECT_EQ(QorMQ_Publish(kEvent, QOR_W("gone")), 0);
  EXPECT_GT(MQHookEvent(kEvent, &Recorder::Callback, &recorder), second);  // never reused
}

TEST_F(MqBusTest, ResetWaitsForRunningCallbacksAndDropsQueuedOnes) {
  Recorder recorder;
  recorder.release = false;
  MQHookEvent(kEvent, &Recorder::Callback, &recorder);
  for (int i = 0; i < 10; ++i) QorMQ_Publish(kEvent, QOR_W("r"));
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.running >= 1; }));
  // Reset waits for the callbacks that are held open, so the release has to come from another
  // thread.
  std::thread releaser([&] { recorder.Release(); });
  QorMQ_Reset();
  releaser.join();
  EXPECT_EQ(recorder.running, 0);
  // How many of the 10 payloads got through depends on timing. What matters is that the number no
  // longer grows after the reset.
  const size_t seen = recorder.Count();
  EXPECT_EQ(QorMQ_WaitIdle(kGuardMs), 1);
  EXPECT_EQ(recorder.Count(), seen);
}

TEST_F(MqBusTest, NullTextsAreRefused) {
  Recorder recorder;
  EXPECT_EQ(MQHookEvent(nullptr, &Recorder::Callback, &recorder), 0);
  // With a live subscriber, the 0 from the second publish below can only come from the null
  // payload.
  MQHookEvent(kEvent, &Recorder::Callback, &recorder);
  EXPECT_EQ(QorMQ_Publish(nullptr, QOR_W("x")), 0);
  EXPECT_EQ(QorMQ_Publish(kEvent, nullptr), 0);
  // Nothing is returned to check; the call just has to come back.
  QorMQ_GetStats(nullptr);
  ASSERT_EQ(QorMQ_WaitIdle(kGuardMs), 1);
  EXPECT_TRUE(recorder.payloads.empty());
}

}  // namespace
