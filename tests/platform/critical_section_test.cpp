// Critical sections of the kernel contract: recursive, and exclusive between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/kernel.h"

namespace {

using platform::CriticalSection;
using platform::Handle;
using platform::ScopedCriticalSection;
using platform::WaitResult;

// These tests pin two properties of a critical section: the owning thread may enter again, and
// other threads are kept out until every Enter has its Leave. Each test passes a local struct to
// its threads by pointer, so it must wait for them before the struct goes out of scope.
struct Contended {
  CriticalSection section;
  std::atomic<bool> entered{false};
};

uint32_t QOR_CALL EnterAndLeave(void* parameter) {
  auto* shared = static_cast<Contended*>(parameter);
  ScopedCriticalSection hold(shared->section);
  shared->entered.store(true);
  return 0;
}

TEST(CriticalSection, IsRecursive) {
  Contended shared;
  shared.section.Enter();
  shared.section.Enter();
  shared.section.Leave();
  // Still held once: another thread must wait.
  Handle other = platform::CreateThread(EnterAndLeave, &shared);
  ASSERT_NE(other, platform::INVALID_HANDLE_VALUE);
  // The thread's handle is signaled only when the thread ends, so a timeout here means it has not
  // got past the section.
  EXPECT_EQ(platform::WaitForSingleObject(other, 20), WaitResult::TimedOut);
  EXPECT_FALSE(shared.entered.load());
  // This matches the first Enter; without it the unlimited wait below would never return.
  shared.section.Leave();
  EXPECT_EQ(platform::WaitForSingleObject(other, platform::kInfinite), WaitResult::Signaled);
  EXPECT_TRUE(shared.entered.load());
  platform::CloseHandle(other);
}

struct Counter {
  CriticalSection section;
  long value = 0;  // guarded by section
};

uint32_t QOR_CALL CountUp(void* parameter) {
  auto* counter = static_cast<Counter*>(parameter);
  for (int i = 0; i < 20000; ++i) {
    ScopedCriticalSection hold(counter->section);
    // The read and the write are separate steps on a plain long, so two threads inside together
    // could lose an increment and leave the total below 80000.
    counter->value = counter->value + 1;
  }
  return 0;
}

TEST(CriticalSection, KeepsIncrementsOfSeveralThreadsApart) {
  Counter counter;
  std::vector<Handle> threads;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(platform::CreateThread(CountUp, &counter));
    ASSERT_NE(threads.back(), platform::INVALID_HANDLE_VALUE);
  }
  for (Handle thread : threads) {
    EXPECT_EQ(platform::WaitForSingleObject(thread, platform::kInfinite), WaitResult::Signaled);
    platform::CloseHandle(thread);
  }
  ScopedCriticalSection hold(counter.section);
  EXPECT_EQ(counter.value, 4 * 20000);
}

}  // namespace
