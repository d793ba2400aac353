// The four exports of a loaded plugin module, looked up by name as the host looks them up. Used by
// the host simulator, the tests and the benchmarks; the module itself defines them.
#pragma once

#include "contract/plugin_exports.h"
#include "hostkit/dynamic_library.h"

namespace hostkit {

struct PluginExports {
  PluginInfoFn info = nullptr;
  PluginInterfacesFn interfaces = nullptr;
  PluginLoadFn load = nullptr;
  PluginUnloadFn unload = nullptr;

  bool Complete() const { return info && interfaces && load && unload; }
};

// The exports of `library`; those it lacks stay null.
inline PluginExports FindPluginExports(const DynamicLibrary& library) {
  PluginExports exports;
  exports.info = library.Function<PluginInfoFn>(contract::kPluginInfoExport);
  exports.interfaces = library.Function<PluginInterfacesFn>(contract::kPluginInterfacesExport);
  exports.load = library.Function<PluginLoadFn>(contract::kLoadExport);
  exports.unload = library.Function<PluginUnloadFn>(contract::kUnloadExport);
  return exports;
}

}  // namespace hostkit
