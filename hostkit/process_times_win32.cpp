// Windows side of process_times.h: GetProcessTimes and GetThreadTimes, in units of
// 100 ns.
#include <windows.h>

#include "hostkit/process_times.h"

namespace hostkit {

namespace {
double Seconds(const FILETIME& time) {
  const unsigned long long ticks =
      (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<double>(ticks) * 1e-7;
}
}  // namespace

double ProcessCpuSeconds() {
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  // The call requires all four pointers, though only kernel and user time are used; a failure
  // reads as 0.
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
}

double ThreadCpuSeconds() {
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  // GetCurrentThread gives a pseudo-handle, which needs no closing.
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
}

}  // namespace hostkit
