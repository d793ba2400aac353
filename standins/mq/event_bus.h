// The in-process event bus behind our message-queue stand-in (QorKvMQApi).
//
// Called by the library's exports (mq_exports.cpp) on any thread: subscribers hook and unhook
// through the contract calls, hosts and tests publish through the control API (mq_control.h).
// Subscribers are called on the bus's own dispatcher threads, kDispatchers of them, so that
// callbacks may run at the same time; never on the publisher's thread.
//
// The bus owns its subscriptions, the queue of pending deliveries (one payload copy shared by the
// deliveries of one publication) and the dispatcher threads. Everything is guarded by one mutex;
// callbacks run with no lock held.
//
// Thread lifetime: the dispatchers start with the first publication that queues something. They
// stop, and are joined, when the last subscription is ended by a thread that is not one of them,
// on Reset, and when the bus is destroyed as the library unloads. The generation counter tells
// retired dispatchers to leave, so that new ones can start while old ones are still being joined.
// On Windows a library must not join threads while the loader unloads it from a live process:
// a host ends the subscriptions or calls Reset first. At process exit the system has ended the
// threads already, and the bus is not destroyed then (see Bus()).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contract/qor_abi.h"
#include "standins/mq/mq_control.h"

namespace qormq {

using WideString = std::basic_string<WCHAR>;

// One subscription. Its fields after `context` are guarded by the bus's mutex.
struct Subscription {
  intptr_t id = 0;
  WideString eventName;
  MQEventCallback callback = nullptr;
  void* context = nullptr;
  bool active = true;       // false once it ended: queued deliveries for it are skipped
  int inFlight = 0;         // calls of the callback running now
  int blockedInUnhook = 0;  // of those, calls whose thread waits inside Unhook
};

// One queued call: a subscription and the payload of one publication.
struct Delivery {
  uint64_t sequence = 0;
  std::shared_ptr<Subscription> subscription;
  std::shared_ptr<const WideString> payload;
};

class EventBus {
 public:
  static constexpr int kDispatchers = 4;

  EventBus();
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  int Init();
  void SetAvailable(bool available);
  // Whether Unhook waits for the calls already running (true, the default; Reset restores it).
  void SetUnhookWaits(bool waits);
  // How subscribers are called from now on (null: directly, the default; Reset restores it).
  void SetDispatcher(QorMQDispatcher dispatcher);
  // A new subscription's identifier (1, 2, ...; never reused), or 0 for a null name or callback.
  intptr_t Hook(const WCHAR* eventName, MQEventCallback callback, void* context);
  // Ends the subscription `id` made for `eventName`: 1 when there was one, 0 otherwise. When it
  // returns no new call of the callback starts. It waits for the calls already running, except
  // the caller's own and calls whose thread is itself waiting inside Unhook (so that callbacks
  // that unhook one another cannot deadlock).
  int Unhook(const WCHAR* eventName, intptr_t id);
  int Publish(const WCHAR* eventName, const WCHAR* payload);
  bool WaitIdle(uint32_t timeoutMs);
  QorMQStats Stats() const;
  void Reset();

 private:
  void Run(uint64_t generation);
  bool IsOwnDispatcher() const;
  // Starts the dispatchers when none runs; false when not a single thread could be made.
  bool EnsureDispatchersLocked();
  // Tells the current dispatchers to leave, drops the queue, and hands their threads to the
  // caller, who joins them with no lock held.
  std::vector<std::thread> RetireDispatchersLocked();
  void WaitForCallsLocked(std::unique_lock<std::mutex>& lock, Subscription& subscription);
  bool IdleUpToLocked(uint64_t sequence) const;
  static void JoinAll(std::vector<std::thread>& threads);

  mutable std::mutex mutex_;
  std::condition_variable work_;  // a delivery was queued, or the generation changed
  std::condition_variable done_;  // a delivery finished, or a thread blocked inside Unhook

  // All guarded by mutex_.
  bool available_ = true;
  bool unhookWaits_ = true;
  QorMQDispatcher dispatcher_ = nullptr;
  QorMQStats stats_{};
  intptr_t lastId_ = 0;
  uint64_t lastSequence_ = 0;
  uint64_t generation_ = 0;
  std::vector<std::shared_ptr<Subscription>> subscriptions_;
  std::deque<Delivery> queue_;          // in sequence order
  std::multiset<uint64_t> inProgress_;  // sequences taken by a dispatcher and not yet finished
  std::vector<std::thread> dispatchers_;
};

// The process-wide bus of the library, made on first use; destroyed (its threads joined) when the
// library unloads, except at process exit on Windows, where the system has ended the threads.
EventBus& Bus();

}  // namespace qormq
