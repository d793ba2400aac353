// A host plugin that is not ours, for the host simulator's tests: its own identity record, no
// live subscription, and the route "HookPlatform/RegHookLog" answered by a handler that delivers
// one record of the registered type from a thread of its own (as a poller would), joined by
// Unload. Built twice: with a true record size (QOR_FAKE_RECORD_EXTRA 0) and a wrong one.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "contract/closed_libraries.h"
#include "contract/names.h"
#include "contract/qor_abi.h"
#include "platform/utf.h"
#include "tests/support/record_text.h"

namespace {

const PluginInfo kInfo = {
    sizeof(PluginInfo) + QOR_FAKE_RECORD_EXTRA,
    "Other_TestPlugin",
    7,
    "\xC4\xE3\xBA\xC3",  // "你好" in code page 936
    "OtherPlugin",
    "someone@example.org",
    "2024",
    "https://example.org/",
    3,
    4,
    {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
};

const QorGuid kInterfaces[3] = {
    {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
    {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
};

// Written by the framework's thread, joined by Unload on the host's.
std::vector<std::thread> g_deliverers;

int QOR_CALL OnRegister(const WCHAR* type, HookLogCallback callback) {
  const platform::WideString record =
      testsupport::WideRecordText(platform::Utf16ToUtf8(type), "From", "fake");
  g_deliverers.emplace_back([record, callback] { callback(record.c_str()); });
  return 100 + static_cast<int>(g_deliverers.size());
}

}  // namespace

extern "C" {

QOR_EXPORT const PluginInfo* QOR_CALL TVZTerminalPluginInfoEx(void) { return &kInfo; }
QOR_EXPORT const QorGuid* QOR_CALL TVZTerminalPluginInterfaces(void) { return kInterfaces; }

QOR_EXPORT int QOR_CALL Load(uintptr_t) {
  const auto registerRoute =
      reinterpret_cast<RegisterRouteFn>((*g_VelkarPluginLink)[kPluginLinkRegisterRoute]);
  registerRoute(contract::kRegHookLogRoute, OnRegister);
  return 0;
}

QOR_EXPORT int QOR_CALL Unload(void) {
  for (std::thread& deliverer : g_deliverers) deliverer.join();
  g_deliverers.clear();
  return 0;
}

}  // extern "C"
