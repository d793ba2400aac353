// The exports of our message-queue stand-in: the three contract calls of the host's client
// library and the control API. Each forwards to the process-wide bus; no exception leaves the
// library (a failure gives the call's "nothing done" result). Also owns the bus itself.
#include <atomic>

#include "contract/closed_libraries.h"
#include "hostkit/running_process.h"
#include "platform/c_boundary.h"
#include "standins/mq/event_bus.h"
#include "standins/mq/mq_control.h"

namespace qormq {

namespace {
// Owns the library's bus and destroys it, joining its threads, as the library unloads. When the
// process is ending on Windows the system has already ended the threads, and waiting for them or
// touching their locks would hang: the bus is left to the system then.
class BusOwner {
 public:
  BusOwner() : bus_(new EventBus()) {}
  ~BusOwner() {
    if (!hostkit::ProcessIsEnding()) delete bus_;
  }
  BusOwner(const BusOwner&) = delete;
  BusOwner& operator=(const BusOwner&) = delete;

  EventBus& bus() const { return *bus_; }

 private:
  EventBus* bus_;
};
}  // namespace

EventBus& Bus() {
  static BusOwner owner;
  return owner.bus();
}

namespace {
std::atomic<QorMQCallObserver> g_callObserver{nullptr};
std::atomic<void*> g_callObserverContext{nullptr};

// Tells the call observer about `call`, outside every guard and lock of the library's.
void Observe(int call) {
  const QorMQCallObserver observer = g_callObserver.load();
  if (observer != nullptr) observer(call, g_callObserverContext.load());
}
}  // namespace

}  // namespace qormq

extern "C" {

using platform::Guarded;

int QOR_CALL Init(void) {
  qormq::Observe(QorMQ_CallInit);
  return Guarded(0, [] { return qormq::Bus().Init(); });
}

intptr_t QOR_CALL MQHookEvent(const WCHAR* eventName, MQEventCallback callback, void* context) {
  qormq::Observe(QorMQ_CallHook);
  return Guarded(0, [&] { return qormq::Bus().Hook(eventName, callback, context); });
}

int QOR_CALL MQUnHookEvent(const WCHAR* eventName, intptr_t subscription) {
  qormq::Observe(QorMQ_CallUnhook);
  return Guarded(0, [&] { return qormq::Bus().Unhook(eventName, subscription); });
}

void QOR_CALL QorMQ_SetAvailable(int available) {
  Guarded([&] { qormq::Bus().SetAvailable(available != 0); });
}

int QOR_CALL QorMQ_Publish(const WCHAR* eventName, const WCHAR* payload) {
  return Guarded(0, [&] { return qormq::Bus().Publish(eventName, payload); });
}

int QOR_CALL QorMQ_WaitIdle(uint32_t timeoutMs) {
  return Guarded(0, [&] { return qormq::Bus().WaitIdle(timeoutMs) ? 1 : 0; });
}

void QOR_CALL QorMQ_GetStats(QorMQStats* out) {
  if (out == nullptr) return;
  *out = Guarded(QorMQStats{}, [] { return qormq::Bus().Stats(); });
}

void QOR_CALL QorMQ_Reset(void) {
  qormq::g_callObserver.store(nullptr);
  qormq::g_callObserverContext.store(nullptr);
  Guarded([] { qormq::Bus().Reset(); });
}

void QOR_CALL QorMQ_SetCallObserver(QorMQCallObserver observer, void* context) {
  qormq::g_callObserverContext.store(context);
  qormq::g_callObserver.store(observer);
}

void QOR_CALL QorMQ_SetDispatcher(QorMQDispatcher dispatcher) {
  Guarded([&] { qormq::Bus().SetDispatcher(dispatcher); });
}

void QOR_CALL QorMQ_SetUnhookWaits(int waits) {
  Guarded([&] { qormq::Bus().SetUnhookWaits(waits != 0); });
}

}  // extern "C"
