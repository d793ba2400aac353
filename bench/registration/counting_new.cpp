/*
 * Replaces global operator new and delete to keep running totals of requested bytes and
 * allocations. The forms defined here all end in Allocate or Release, which must stay a pair:
 * Release steps back over the header Allocate wrote. Two atomics shared by all threads hold the
 * totals.
 */
#include "bench/registration/counting_new.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> g_liveBytes{0};
// Release leaves this alone, so it only grows.
std::atomic<int64_t> g_allocations{0};

// Each block carries its size in a header of one max-aligned slot.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t size) noexcept {
  void* block = std::malloc(size + kHeader);
  // Returning before the counters keeps failed requests out of both totals.
  if (block == nullptr) return nullptr;
  *static_cast<size_t*>(block) = size;
  g_liveBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A whole max-aligned slot keeps malloc's alignment: with a 16-byte header, block 0x1000 yields
  // 0x1010.
  return static_cast<char*>(block) + kHeader;
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  // The size must be read before free ends the block's life.
  g_liveBytes.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)),
                        std::memory_order_relaxed);
  std::free(block);
}

void* AllocateOrThrow(size_t size) {
  void* pointer = Allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

namespace bench {
int64_t LiveHeapBytes() { return g_liveBytes.load(); }
int64_t HeapAllocations() { return g_allocations.load(); }
}  // namespace bench

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
// The size argument is ignored; the header supplies it.
void operator delete(void* pointer, size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
