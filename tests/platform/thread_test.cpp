// Threads and waits of the kernel contract: a thread's handle is signalled when it ends, and a
// wait on a thread that is still running times out. Threads are held on events, never on sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/kernel.h"

namespace {

using platform::Event;
using platform::Handle;
using platform::WaitResult;

// The tests hand new threads pointers to objects that the test itself owns, and learn what a
// thread did through that object or through the thread's handle. The entry functions are small:
// they set a flag, wait on an event, copy an index, or pass one event on to another. A result is
// read only after a wait has shown that the thread got that far.
uint32_t QOR_CALL SetFlag(void* parameter) {
  static_cast<std::atomic<bool>*>(parameter)->store(true);
  return 0;
}

uint32_t QOR_CALL WaitForEvent(void* parameter) {
  static_cast<Event*>(parameter)->Wait(platform::kInfinite);
  return 0;
}

TEST(Thread, HandleIsSignalledWhenTheThreadEnds) {
  std::atomic<bool> ran{false};
  Handle thread = platform::StartThread(SetFlag, &ran);
  ASSERT_NE(thread, platform::kNoHandle);
  EXPECT_EQ(platform::WaitForObject(thread, platform::kInfinite), WaitResult::Signaled);
  EXPECT_TRUE(ran.load());
  // A thread that has ended stays signalled.
  EXPECT_EQ(platform::WaitForObject(thread, 0), WaitResult::Signaled);
  platform::CloseObject(thread);
}

TEST(Thread, WaitTimesOutWhileTheThreadIsBlocked) {
  Event release;
  Handle thread = platform::StartThread(WaitForEvent, &release);
  ASSERT_NE(thread, platform::kNoHandle);
  EXPECT_EQ(platform::WaitForObject(thread, 0), WaitResult::TimedOut);
  EXPECT_EQ(platform::WaitForObject(thread, 20), WaitResult::TimedOut);
  release.Set();
  EXPECT_EQ(platform::WaitForObject(thread, platform::kInfinite), WaitResult::Signaled);
  platform::CloseObject(thread);
}

struct Slot {
  int index = 0;
  // Starts at -1, which is no index, so that a thread that never ran shows even in slot 0.
  std::atomic<int> seen{-1};
};

uint32_t QOR_CALL RecordIndex(void* parameter) {
  auto* slot = static_cast<Slot*>(parameter);
  slot->seen.store(slot->index);
  return 0;
}

TEST(Thread, EachThreadGetsItsOwnParameter) {
  std::vector<Slot> slots(8);
  std::vector<Handle> threads;
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].index = static_cast<int>(i);
    threads.push_back(platform::StartThread(RecordIndex, &slots[i]));
    ASSERT_NE(threads.back(), platform::kNoHandle);
  }
  for (Handle thread : threads) {
    EXPECT_EQ(platform::WaitForObject(thread, platform::kInfinite), WaitResult::Signaled);
    platform::CloseObject(thread);
  }
  for (const Slot& slot : slots) EXPECT_EQ(slot.seen.load(), slot.index);
}

struct Relay {
  Event go;
  Event done;
};

uint32_t QOR_CALL RelayGoToDone(void* parameter) {
  auto* relay = static_cast<Relay*>(parameter);
  relay->go.Wait(platform::kInfinite);
  relay->done.Set();
  return 0;
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning) {
  Relay relay;
  Handle thread = platform::StartThread(RelayGoToDone, &relay);
  ASSERT_NE(thread, platform::kNoHandle);
  platform::CloseObject(thread);
  relay.go.Set();
  EXPECT_TRUE(relay.done.Wait(platform::kInfinite));
}

TEST(Thread, WaitOnTheInvalidHandleFails) {
  EXPECT_EQ(platform::WaitForObject(platform::kNoHandle, 0), WaitResult::Failed);
  EXPECT_EQ(platform::WaitForObject(nullptr, 0), WaitResult::Failed);
  platform::CloseObject(platform::kNoHandle);  // no effect
}

}  // namespace
