#include "tools/qorhost/handler_table.h"

#include <array>
#include <mutex>
#include <utility>

#include "contract/names.h"
#include "standins/provider/provider_control.h"

namespace qorhost {
namespace {

const char* const kRoute = contract::kRegHookLogRoute;

struct Slot {
  bool used = false;
  std::string type;
  int id = 0;
  DeliverySink* sink = nullptr;
  HookLogCallback forward = nullptr;  // a plugin's callback, called after the sink
};

std::mutex g_lock;  // guards g_slots
std::array<Slot, kHandlerSlots> g_slots;

void Dispatch(int slot, const WCHAR* text) {
  if (text == nullptr) return;
  const Road road = RoadOfDelivery(text);
  Delivery delivery{slot, std::string(), 0, road, std::string()};
  DeliverySink* sink = nullptr;
  HookLogCallback forward = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    const Slot& entry = g_slots[static_cast<size_t>(slot)];
    if (!entry.used) return;
    delivery.type = entry.type;
    delivery.id = entry.id;
    sink = entry.sink;
    forward = entry.forward;
  }
  delivery.record = platform::Utf16ToUtf8(text);
  if (sink != nullptr) sink->OnDelivery(delivery);
  // The plugin's own callback, with nothing of ours alive on the stack: what it raises passes to
  // the module as it would from the plugin's own registration.
  if (forward != nullptr) forward(text);
}

template <int N>
int QOR_CALL Trampoline(const WCHAR* text) {
  Dispatch(N, text);
  return 0;
}

template <int... N>
constexpr std::array<HookLogCallback, sizeof...(N)> MakeTrampolines(
    std::integer_sequence<int, N...>) {
  return {&Trampoline<N>...};
}

// Element N calls Dispatch with N, so an index here has to mean the same slot in g_slots.
constexpr auto kTrampolines = MakeTrampolines(std::make_integer_sequence<int, kHandlerSlots>());

}  // namespace

bool RegisterHandler(const platform::WideString& type, DeliverySink* sink, int* id,
                     std::string* problem) {
  return RegisterForwarding(type, nullptr, sink, id, problem);
}

bool RegisterForwarding(const platform::WideString& type, HookLogCallback forward,
                        DeliverySink* sink, int* id, std::string* problem) {
  std::lock_guard<std::mutex> hold(g_lock);
  size_t slot = 0;
  while (slot < g_slots.size() && g_slots[slot].used) ++slot;
  if (slot == g_slots.size()) {
    *problem = "no more than " + std::to_string(kHandlerSlots) + " handlers can be registered";
    return false;
  }
  int answer = 0;
  if (QorSE_CallRoute(kRoute, type.c_str(), kTrampolines[slot], &answer) != 1) {
    *problem = std::string("nothing handles the route ") + kRoute + " (did Load register it?)";
    return false;
  }
  g_slots[slot] = Slot{true, platform::Utf16ToUtf8(type), answer, sink, forward};
  *id = answer;
  return true;
}

void DetachAllHandlers() {
  std::lock_guard<std::mutex> hold(g_lock);
  // A Dispatch that has already copied its sink still calls it, so sinks must outlive deliveries
  // under way.
  g_slots.fill(Slot{});
}

}  // namespace qorhost
