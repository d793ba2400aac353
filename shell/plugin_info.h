// The module's identity record and interface list, as the host reads them in place.
//
// Both are static, read-only and never change. On the 32-bit Windows target the record is exactly
// 56 bytes with 4-byte pointers; on Linux the same fields keep their order with native pointers.
#pragma once

#include <cstdint>

#include "platform/qor_abi.h"

struct PluginInfo {
  uint32_t size;         // sizeof(PluginInfo): 56 on the 32-bit target
  const char* key;       // "Velkar_QorHookPlatformLog"
  uint32_t number;       // 1
  const char* category;  // "安全控制" in code page 936
  const char* name;      // "QorHookPlatformLog"
  const char* contact;
  const char* year;  // "2011"
  const char* web;
  uint32_t reserved1;  // 0
  uint32_t reserved2;  // 0
  QorGuid id;          // {7B86EBEB-C2F2-46C3-A443-6139D38B257C}
};
static_assert(sizeof(void*) != 4 || sizeof(PluginInfo) == 56, "identity record is 56 bytes");

// The identity record; the same address on every call.
const PluginInfo* ThePluginInfo() noexcept;
// The interface list: one GUID, then an all-zero GUID.
const QorGuid* ThePluginInterfaces() noexcept;
