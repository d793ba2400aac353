// The host's side of one session with the module: load the file, Load, register handlers,
// publish live records, and on the way out Unload and withdraw every way into the module (the
// framework's routes, the message-queue subscriptions, the handler table).
//
// Main thread only, except Publish, which the feeding thread may call too. The destructor ends
// the session if Shutdown was not called.
#pragma once

#include <string>

#include "hostkit/plugin_module.h"
#include "platform/utf.h"
#include "tools/qorhost/handler_table.h"

namespace qorhost {

class HostSession {
 public:
  HostSession() = default;
  ~HostSession() { Shutdown(); }
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Loads the module file and calls Load(0). False with `problem` set when the file is no usable
  // module (Load is then not called).
  bool Start(const std::string& modulePath, std::string* problem);
  const hostkit::PluginModule& Module() const { return module_; }

  // Registers a handler for `type` on the module's route; see RegisterHandler.
  bool Register(const platform::WideString& type, DeliverySink* sink, int* id,
                std::string* problem);
  // Publishes one record on the live event; the number of subscribers it went to.
  static int Publish(const platform::WideString& record);
  // Waits until every record published so far has been delivered; false on time-out.
  static bool WaitLiveDelivered(uint32_t timeoutMs);

  // Unload, then withdraws the route and the subscriptions; the module stays loaded for the rest
  // of the process (hostkit::PluginModule::KeepLoaded). Idempotent.
  void Shutdown();

 private:
  hostkit::PluginModule module_;
  bool started_ = false;
};

}  // namespace qorhost
