#include "tools/qorhost/host_session.h"

#include "contract/names.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"

namespace qorhost {

bool HostSession::Start(const std::string& modulePath, std::string* problem) {
  if (!module_.Open(modulePath, problem)) return false;
  module_.load(0);
  started_ = true;
  return true;
}

bool HostSession::Register(const platform::WideString& type, DeliverySink* sink, int* id,
                           std::string* problem) {
  return RegisterHandler(type, sink, id, problem);
}

int HostSession::Publish(const platform::WideString& record) {
  return QorMQ_Publish(contract::kAuditEventName, record.c_str());
}

bool HostSession::WaitLiveDelivered(uint32_t timeoutMs) { return QorMQ_WaitIdle(timeoutMs) == 1; }

void HostSession::Shutdown() {
  if (!started_) return;
  started_ = false;
  module_.unload();
  // Nothing may reach the module's code after Unload: forget its route handler, end its
  // subscriptions and stop the bus's threads, then drop our own handlers. The module itself stays
  // loaded, as it does in the host, which starts a plugin once a process.
  QorSE_Reset();
  QorMQ_Reset();
  DetachAllHandlers();
  module_.KeepLoaded();
}

}  // namespace qorhost
