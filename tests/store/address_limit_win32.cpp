#include "tests/store/address_limit.h"

namespace storetest {

// A 32-bit Windows process has its 2 GiB; no cheaper limit is set here.
bool LimitAddressSpace(uint64_t) { return false; }

}  // namespace storetest
