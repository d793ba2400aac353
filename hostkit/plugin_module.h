// The plugin module as the host holds it: loaded from its file, its four exports looked up by
// name, nothing else. The host simulator, the tests and the benchmarks load it so; used on one
// thread. The destructor unloads the module, so the caller must have called Unload and withdrawn
// every way into it (routes, subscriptions) first; or the caller keeps it loaded for the rest of
// the process with KeepLoaded.
#pragma once

#include <string>

#include "hostkit/dynamic_library.h"
#include "hostkit/module_exports.h"

namespace hostkit {

class PluginModule : public PluginExports {
 public:
  PluginModule() = default;
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads `path` and finds the four exports. On failure returns false and `problem` is one line
  // naming the file and what is wrong with it: missing, not a module, or an export it lacks.
  bool Open(const std::string& path, std::string* problem);
  void Close() { library_.Close(); }
  // Leaves the module loaded until the process ends, as a host that has started it does: what
  // it keeps for the life of the process (its handler registry) stays reachable.
  void KeepLoaded();
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return library_.IsOpen(); }

 private:
  DynamicLibrary library_;
  std::string path_;
};

// The file of the module `base` beside the running executable, in UTF-8 ("QorHookPlatformLog":
// the plugin module itself).
std::string ModuleBesideExecutable(const std::string& base);

}  // namespace hostkit
