#include "standins/mq/event_bus.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace qormq {
namespace {

// The bus whose dispatcher runs on this thread, and the subscription whose callback it runs.
thread_local const EventBus* t_dispatcherOf = nullptr;
// Lets WaitForCallsLocked find the call it is being made from; null outside a callback.
thread_local Subscription* t_running = nullptr;

void CallSubscriber(Subscription& subscription, const WideString& payload,
                    QorMQDispatcher dispatcher) {
  t_running = &subscription;
  try {
    if (dispatcher != nullptr) {
      dispatcher(subscription.callback, payload.c_str(), subscription.context);
    } else {
      subscription.callback(payload.c_str(), subscription.context);
    }
  } catch (...) {
    // A subscriber's failure is its own; the dispatcher goes on with the next delivery.
  }
  t_running = nullptr;
}

}  // namespace

EventBus::EventBus() = default;

EventBus::~EventBus() {
  // New dispatchers may start while old ones are joined (a callback that publishes), so retire
  // until none is left.
  for (;;) {
    // Declared outside the locked block so that the threads can be joined once the mutex is free.
    std::vector<std::thread> retired;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& subscription : subscriptions_) subscription->active = false;
      subscriptions_.clear();
      if (dispatchers_.empty()) break;
      retired = RetireDispatchersLocked();
    }
    JoinAll(retired);
  }
}

int EventBus::Init() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.initCalls;
  return available_ ? 1 : 0;
}

void EventBus::SetAvailable(bool available) {
  std::lock_guard<std::mutex> lock(mutex_);
  available_ = available;
}

void EventBus::SetUnhookWaits(bool waits) {
  std::lock_guard<std::mutex> lock(mutex_);
  unhookWaits_ = waits;
}

void EventBus::SetDispatcher(QorMQDispatcher dispatcher) {
  std::lock_guard<std::mutex> lock(mutex_);
  dispatcher_ = dispatcher;
}

intptr_t EventBus::Hook(const WCHAR* eventName, MQEventCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.hookCalls;
  if (eventName == nullptr || callback == nullptr) return 0;
  auto subscription = std::make_shared<Subscription>();
  subscription->id = ++lastId_;
  subscription->eventName = eventName;
  subscription->callback = callback;
  subscription->context = context;
  subscriptions_.push_back(subscription);
  return subscription->id;
}

int EventBus::Unhook(const WCHAR* eventName, intptr_t id) {
  std::vector<std::thread> retired;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ++stats_.unhookCalls;
    stats_.lastUnhookId = id;
    if (eventName == nullptr) return 0;
    auto found = std::find_if(subscriptions_.begin(), subscriptions_.end(), [&](const auto& s) {
      return s->id == id && s->eventName == eventName;
    });
    if (found == subscriptions_.end()) return 0;
    std::shared_ptr<Subscription> subscription = *found;
    subscriptions_.erase(found);
    subscription->active = false;
    if (!unhookWaits_) return 1;  // the dispatchers, maybe in a call of it, stay
    WaitForCallsLocked(lock, *subscription);
    if (subscriptions_.empty() && !IsOwnDispatcher()) retired = RetireDispatchersLocked();
  }
  JoinAll(retired);
  return 1;
}

int EventBus::Publish(const WCHAR* eventName, const WCHAR* payload) {
  if (eventName == nullptr || payload == nullptr) return 0;
  // The payload is copied once, before the lock is taken, and shared by the deliveries.
  auto text = std::make_shared<const WideString>(payload);
  std::lock_guard<std::mutex> lock(mutex_);
  int queued = 0;
  try {
    for (const auto& subscription : subscriptions_) {
      if (subscription->eventName != eventName) continue;
      queue_.push_back(Delivery{++lastSequence_, subscription, text});
      ++queued;
    }
  } catch (...) {
    // The mutex has been held since the first push, so the last `queued` entries are this call's
    // own. If the third push fails, `queued` is 2 and those two go.
    queue_.erase(queue_.end() - queued, queue_.end());  // all or nothing
    throw;
  }
  if (queued == 0) return 0;
  if (!EnsureDispatchersLocked()) {
    queue_.erase(queue_.end() - queued, queue_.end());
    done_.notify_all();
    return 0;
  }
  work_.notify_all();
  return queued;
}

bool EventBus::WaitIdle(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Fixing the target now keeps later publications from prolonging the wait.
  const uint64_t target = lastSequence_;
  return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return IdleUpToLocked(target); });
}

QorMQStats EventBus::Stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  QorMQStats stats = stats_;
  // Taken from the list at the time of the call; the stored counters do not track it.
  stats.liveSubscriptions = static_cast<int>(subscriptions_.size());
  return stats;
}

void EventBus::Reset() {
  std::vector<std::thread> retired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& subscription : subscriptions_) subscription->active = false;
    subscriptions_.clear();
    stats_ = QorMQStats{};
    available_ = true;
    unhookWaits_ = true;
    dispatcher_ = nullptr;
    if (IsOwnDispatcher()) {
      queue_.clear();  // a dispatcher cannot join itself: the threads stay
      done_.notify_all();
    } else {
      retired = RetireDispatchersLocked();
    }
  }
  JoinAll(retired);
}

void EventBus::Run(uint64_t generation) {
  t_dispatcherOf = this;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return generation_ != generation || !queue_.empty(); });
    if (generation_ != generation) break;
    Delivery delivery = std::move(queue_.front());
    queue_.pop_front();
    const auto taken = inProgress_.insert(delivery.sequence);
    Subscription& subscription = *delivery.subscription;
    if (subscription.active) {
      ++subscription.inFlight;
      const QorMQDispatcher dispatcher = dispatcher_;
      lock.unlock();
      CallSubscriber(subscription, *delivery.payload, dispatcher);
      lock.lock();
      --subscription.inFlight;
    }
    inProgress_.erase(taken);
    done_.notify_all();
  }
  t_dispatcherOf = nullptr;
}

bool EventBus::IsOwnDispatcher() const { return t_dispatcherOf == this; }

bool EventBus::EnsureDispatchersLocked() {
  if (!dispatchers_.empty()) return true;
  try {
    for (int i = 0; i < kDispatchers; ++i) {
      // A new thread first waits for the mutex held by the caller, so it sees the queue only once
      // the caller lets go.
      dispatchers_.emplace_back(&EventBus::Run, this, generation_);
    }
  } catch (...) {
    // Fewer threads than asked for still deliver everything.
  }
  return !dispatchers_.empty();
}

std::vector<std::thread> EventBus::RetireDispatchersLocked() {
  ++generation_;
  queue_.clear();
  work_.notify_all();
  done_.notify_all();
  // Leaves the member empty, which is how EnsureDispatchersLocked knows to start a new pool.
  return std::exchange(dispatchers_, {});
}

void EventBus::WaitForCallsLocked(std::unique_lock<std::mutex>& lock, Subscription& subscription) {
  Subscription* own = IsOwnDispatcher() ? t_running : nullptr;
  if (own == nullptr) {
    done_.wait(lock, [&] { return subscription.inFlight == 0; });
    return;
  }
  // Our own call, and calls stuck in an Unhook of their own, are not waited for; counting
  // ourselves as blocked lets a thread that waits for our subscription go on.
  ++own->blockedInUnhook;
  done_.notify_all();
  // With one call each, callbacks A and B unhook one another: A waits on B at 1 against 0. B then
  // counts itself blocked, finds A at 1 against 1 and returns; when B's callback ends, A sees 0
  // against 0.
  done_.wait(lock, [&] { return subscription.inFlight == subscription.blockedInUnhook; });
  --own->blockedInUnhook;
  done_.notify_all();
}

// Both smallest sequences sit at the front, so two comparisons are enough. For target 7, a queue
// starting at 8 with 6 still running is not idle; once 6 finishes it is.
bool EventBus::IdleUpToLocked(uint64_t sequence) const {
  const bool queued = !queue_.empty() && queue_.front().sequence <= sequence;
  const bool running = !inProgress_.empty() && *inProgress_.begin() <= sequence;
  return !queued && !running;
}

void EventBus::JoinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      // Only when the process ends from within a callback: the thread cannot join itself.
      thread.detach();
    } else {
      thread.join();
    }
  }
  threads.clear();
}

}  // namespace qormq
