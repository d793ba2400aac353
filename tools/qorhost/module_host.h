// The plugin module as the host holds it: loaded from its file, its four exports looked up by
// name, nothing else. Used on the main thread only. The destructor unloads the module, so the
// caller must have called Unload and withdrawn every way into it (routes, subscriptions) first;
// or the caller keeps it loaded for the rest of the process with KeepLoaded.
#pragma once

#include <string>

#include "hostkit/dynamic_library.h"
#include "hostkit/module_exports.h"

namespace qorhost {

class ModuleHost : public platform::PluginExports {
 public:
  ModuleHost() = default;
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  // Loads `path` and finds the four exports. On failure returns false and `problem` is one line
  // naming the file and what is wrong with it: missing, not a module, or an export it lacks.
  bool Open(const std::string& path, std::string* problem);
  void Close() { library_.Close(); }
  // Leaves the module loaded until the process ends, as a host that has started it does: what
  // it keeps for the life of the process (its handler registry) stays reachable.
  void KeepLoaded();
  const std::string& Path() const { return path_; }

 private:
  platform::DynamicLibrary library_;
  std::string path_;
};

// The module's file beside the running tool.
std::string DefaultModulePath();

}  // namespace qorhost
