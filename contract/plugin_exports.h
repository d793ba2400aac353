// The four exports of a plugin module: their names, as the host looks them up, and their types.
// The module defines them (shell/plugin_exports.cpp); hosts find them by these names.
#pragma once

#include <cstdint>

#include "contract/qor_abi.h"

extern "C" {
// The identity record, read in place; the same address on every call.
typedef const PluginInfo*(QOR_CALL* PluginInfoFn)(void);
// The interface list: GUIDs ending with an all-zero one.
typedef const QorGuid*(QOR_CALL* PluginInterfacesFn)(void);
// Starts the module; `context` is the host's, unused by this module. This module gives 0, also
// when part of its start failed.
typedef int(QOR_CALL* PluginLoadFn)(uintptr_t context);
// Stops the module, 0. Once it returns no thread of the module runs, unless it was called on the
// module's own thread, from a stored record's callback (shell/plugin_exports.cpp says what then).
typedef int(QOR_CALL* PluginUnloadFn)(void);
}  // extern "C"

namespace contract {

inline constexpr const char* kPluginInfoExport = "TVZTerminalPluginInfoEx";
inline constexpr const char* kPluginInterfacesExport = "TVZTerminalPluginInterfaces";
inline constexpr const char* kLoadExport = "Load";
inline constexpr const char* kUnloadExport = "Unload";

}  // namespace contract
