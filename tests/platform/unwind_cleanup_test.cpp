// The call with a clean-up, on its return: the body, then the clean-up, each once with its own
// argument. (An unwinding by a host's handler is checked with a plugin built for MSVC's ABI,
// tests/guest/msvc_callback_test.cpp.)
#include "platform/unwind_cleanup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void NoteBody(void* trace) { *static_cast<std::string*>(trace) += 'b'; }
void NoteCleanup(void* trace) { *static_cast<std::string*>(trace) += 'c'; }

TEST(UnwindCleanupTest, AReturnRunsTheBodyThenTheCleanupOnce) {
  std::string bodyTrace;
  std::string cleanupTrace;
  platform::CallWithUnwindCleanup(&NoteBody, &bodyTrace, &NoteCleanup, &cleanupTrace);
  EXPECT_EQ(bodyTrace, "b");
  EXPECT_EQ(cleanupTrace, "c");
}

TEST(UnwindCleanupTest, NestedCallsEachRunTheirOwnCleanup) {
  struct Nest {
    std::string trace;
    static void Inner(void* nest) { static_cast<Nest*>(nest)->trace += 'i'; }
    static void InnerDone(void* nest) { static_cast<Nest*>(nest)->trace += 'j'; }
    static void Outer(void* nest) {
      static_cast<Nest*>(nest)->trace += 'o';
      platform::CallWithUnwindCleanup(&Inner, nest, &InnerDone, nest);
    }
    static void OuterDone(void* nest) { static_cast<Nest*>(nest)->trace += 'p'; }
  } nest;
  platform::CallWithUnwindCleanup(&Nest::Outer, &nest, &Nest::OuterDone, &nest);
  EXPECT_EQ(nest.trace, "oijp");
}

}  // namespace
