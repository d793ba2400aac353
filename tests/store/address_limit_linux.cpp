#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "tests/store/address_limit.h"

namespace storetest {

bool LimitAddressSpace(uint64_t extraBytes) {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  if (!(statm >> pages)) return false;
  const uint64_t used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // Under AddressSanitizer or ThreadSanitizer the shadow memory alone is terabytes: a limit near
  // what is used would fail the sanitizer's own mappings.
  if (used > (uint64_t{4} << 30)) return false;
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = used + extraBytes;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace storetest
