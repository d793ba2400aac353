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

// The same for the nothrow forms: null where the others throw.
void* AllocateOrNull(size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// Every form that allocates through the seam, the nothrow ones included (they answer null), and
// every form that frees: a runtime's own form paired with one of these would free what it did not
// allocate.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace testsupport {

FailAllocations::FailAllocations(size_t nth) {
  t_countdown = nth;
  t_failed = false;
}

FailAllocations::~FailAllocations() { t_countdown = 0; }

bool FailAllocations::Failed() const { return t_failed; }

}  // namespace testsupport
