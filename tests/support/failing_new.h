// An allocation-failure seam for the suites: while a FailAllocations lives, the n-th allocation
// made through operator new / new[] on the constructing thread throws std::bad_alloc (once), as
// an exhausted heap would; other threads allocate as usual. The replacements of the global
// operator new live in failing_new.cpp and take effect in every executable that links it
// (qor_failing_new; the module's own DLL keeps its runtime's operator new on Windows, so the
// seam reaches the module's code only where a suite links it in).
#pragma once

#include <cstddef>

namespace testsupport {

class FailAllocations {
 public:
  // The `nth` allocation from now on (1: the next one) throws.
  explicit FailAllocations(size_t nth);
  // Ends the seam for this thread, whether or not the failure came.
  ~FailAllocations();
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;

  // True once the planned allocation has failed.
  bool Failed() const;
};

}  // namespace testsupport
