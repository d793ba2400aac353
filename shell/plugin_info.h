// The module's identity record and interface list, as the host reads them in place.
//
// Both are static, read-only and never change; the record's layout is the contract's PluginInfo.
#pragma once

#include "contract/qor_abi.h"

namespace qorlog {

// The identity record; the same address on every call.
const PluginInfo* ThePluginInfo() noexcept;
// The interface list: one GUID, then an all-zero GUID.
const QorGuid* ThePluginInterfaces() noexcept;

}  // namespace qorlog
