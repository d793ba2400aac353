// The built plugin module, loaded as the host loads it: by full path from the folder of the
// benchmark executable, through its exports. Used where the exports themselves are measured
// (Load, Unload) or where the poller must run exactly as shipped. One thread (the host's).
//
// Close() plays the host's part before it unloads the module: it forgets the routes and the
// message-queue subscriptions of the stand-ins, then unloads.
#pragma once

#include <string>

#include "contract/plugin_exports.h"
#include "hostkit/plugin_module.h"

namespace bench {

class LoadedModule {
 public:
  // Loads the module; throws std::runtime_error when it cannot.
  LoadedModule();
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  void Load() { module_.load(0); }
  void Unload() { module_.unload(); }
  // Registers a handler on the module's route, as another plugin does; returns its identifier.
  static int Register(const std::string& type, HookLogCallback callback);
  void Close();

 private:
  hostkit::PluginModule module_;
};

}  // namespace bench
