// Lowers the address space a process may use, for the store's drainer: a row larger than what is
// left cannot be loaded, as in a 32-bit host. Where the system has no such limit, or the process
// already uses more than a sanitizer's shadow leaves room for, it does nothing and says so.
#pragma once

#include <cstdint>

namespace storetest {

// Limits the process to what it uses now plus `extraBytes`; false when that cannot be done here.
bool LimitAddressSpace(uint64_t extraBytes);

}  // namespace storetest
