// The function tables that two of the stand-ins export (the provider's PluginLink, the XML
// library's XmlApi): a zero-filled array of slots, of which a few hold functions, filled while the
// library loads, before anyone can ask for the table, and never changed after.
//
// A slot holds a function's address as a void*, as the contract's tables declare them; the
// reader casts it back to the slot's function type. Header-only.
#pragma once

#include <cstddef>
#include <type_traits>

namespace standin {

// Puts `function` into slot `Slot` of `table`; a slot beyond the table does not compile.
template <size_t Slot, typename Function, size_t Slots>
void PutSlot(void* (&table)[Slots], Function* function) {
  static_assert(std::is_function_v<Function>, "a slot holds a function");
  static_assert(Slot < Slots, "no such slot");
  table[Slot] = reinterpret_cast<void*>(function);
}

}  // namespace standin
