// The exports of our plugin framework provider stand-in: the PluginLink table behind the data
// object g_VelkarPluginLink (slot 6 records a route handler, every other slot is null) and the
// control API. Nothing of the library's own raises out of it; what a handler raises passes
// through QorSE_CallRoute to its caller, as it would through the host's framework.
#include <atomic>

#include "contract/closed_libraries.h"
#include "platform/c_boundary.h"
#include "standins/common/slot_table.h"
#include "standins/provider/provider_control.h"
#include "standins/provider/route_table.h"

namespace {

std::atomic<QorSERouteObserver> g_observer{nullptr};
std::atomic<void*> g_observerContext{nullptr};

int QOR_CALL RegisterRoute(const char* route, RegHookLogHandler handler) {
  const int recorded =
      platform::Guarded(0, [&] { return qorse::Routes().Register(route, handler); });
  const QorSERouteObserver observer = g_observer.load();
  if (recorded != 0 && observer != nullptr) observer(route, g_observerContext.load());
  return recorded;
}

void* g_pluginLinkTable[kPluginLinkSlots] = {};

// Fills slot 6 while the library loads, before anyone can read the table.
PluginLink* MakePluginLink() {
  standin::PutSlot<kPluginLinkRegisterRoute>(g_pluginLinkTable, &RegisterRoute);
  return reinterpret_cast<PluginLink*>(&g_pluginLinkTable);
}

}  // namespace

extern "C" {

PluginLink* g_VelkarPluginLink = MakePluginLink();

int QOR_CALL QorSE_CallRoute(const char* route, const WCHAR* type, HookLogCallback callback,
                             int* answer) {
  const RegHookLogHandler handler =
      platform::Guarded(nullptr, [&] { return qorse::Routes().Find(route); });
  if (handler == nullptr) return 0;
  const int result = handler(type, callback);
  if (answer != nullptr) *answer = result;
  return 1;
}

int QOR_CALL QorSE_RouteCount(void) {
  return platform::Guarded(0, [] { return qorse::Routes().Count(); });
}

void QOR_CALL QorSE_Reset(void) {
  platform::Guarded([] { qorse::Routes().Clear(); });
  g_observer.store(nullptr);
  g_observerContext.store(nullptr);
}

void QOR_CALL QorSE_SetRouteObserver(QorSERouteObserver observer, void* context) {
  g_observerContext.store(context);
  g_observer.store(observer);
}

}  // extern "C"
