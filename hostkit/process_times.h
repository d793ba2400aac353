// The CPU time that the running process (or the calling thread) has used, for benchmarks that
// measure what a module costs while it idles. Not used by the module itself. Thread-safe.
#pragma once

namespace hostkit {

// User plus kernel time of every thread of the process so far, in seconds.
double ProcessCpuSeconds();
// User plus kernel time of the calling thread so far, in seconds.
double ThreadCpuSeconds();

}  // namespace hostkit
