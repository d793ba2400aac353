#include "tests/support/failing_new.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread: allocations left before the failing one (0: none planned), and whether it came.
thread_local size_t t_countdown = 0;
thread_local bool t_failed = false;

void* Allocate(size_t size) {
  if (t_countdown != 0 && --t_countdown == 0) {
    t_failed = true;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace testsupport {

FailAllocations::FailAllocations(size_t nth) {
  t_countdown = nth;
  t_failed = false;
}

FailAllocations::~FailAllocations() { t_countdown = 0; }

bool FailAllocations::Failed() const { return t_failed; }

}  // namespace testsupport
