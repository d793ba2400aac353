// Log handlers registered as another plugin would: through the framework's route
// "HookPlatform/RegHookLog", one plain callback per registration.
//
// A HookLogCallback carries no context, so the table holds a fixed number of distinct callbacks
// (one instance of a function template per slot); each registration takes the next free slot and
// remembers its type and the identifier the module answered. Deliveries arrive on the module's
// threads (message-queue threads, the poller) and go to the sink with the slot's type, identifier
// and road. RegisterHandler, RegisterForwarding and DetachAllHandlers are called on the main
// thread; registration and delivery share one lock, so a delivery that races a registration waits
// until its identifier is known.
#pragma once

#include <string>

#include "platform/utf.h"
#include "tools/qorhost/road.h"

namespace qorhost {

// How many handlers one process can register.
constexpr int kHandlerSlots = 32;

struct Delivery {
  int slot;
  std::string type;  // UTF-8
  int id;            // the module's identifier for the handler
  Road road;
  std::string record;  // UTF-8
};

class DeliverySink {
 public:
  virtual ~DeliverySink() = default;
  // Called on the delivering thread, with no lock of the table held.
  virtual void OnDelivery(const Delivery& delivery) = 0;
};

// Registers a handler for `type` on the route; deliveries go to `sink`. Returns true with the
// module's answer in `id`, or false with `problem` set (no slot left, or no handler on the route).
bool RegisterHandler(const platform::WideString& type, DeliverySink* sink, int* id,
                     std::string* problem);
// Registers, for `type`, a slot that passes each delivery to `sink` and then to `forward` (a
// plugin's callback, called with the module's own text); otherwise as RegisterHandler.
bool RegisterForwarding(const platform::WideString& type, HookLogCallback forward,
                        DeliverySink* sink, int* id, std::string* problem);
// Forgets every registration: later calls of the callbacks are dropped. Called after Unload.
void DetachAllHandlers();

}  // namespace qorhost
