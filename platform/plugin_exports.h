// The four exports of a plugin module, looked up by name as the host looks them up. Used by the
// host simulator, the tests and the benchmarks; the module itself defines them.
#pragma once

#include "platform/dynamic_library.h"
#include "platform/qor_abi.h"

namespace platform {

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
  exports.info = library.Function<PluginInfoFn>("TVZTerminalPluginInfoEx");
  exports.interfaces = library.Function<PluginInterfacesFn>("TVZTerminalPluginInterfaces");
  exports.load = library.Function<PluginLoadFn>("Load");
  exports.unload = library.Function<PluginUnloadFn>("Unload");
  return exports;
}

}  // namespace platform
