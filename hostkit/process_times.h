// The CPU time that the running process has used, for benchmarks that measure what a module
// costs while it idles. Not used by the module itself. Thread-safe.
#pragma once

namespace platform {

// User plus kernel time of every thread of the process so far, in seconds.
double ProcessCpuSeconds();

}  // namespace platform
