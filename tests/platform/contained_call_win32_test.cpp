// The frame around a registrant's callback on i686, seen from its caller: the machine state a
// call must keep is as it was after a plain return, after a __stdcall callee that popped its own
// argument, and after a contained MSVC exception of each version magic; the thrown object is
// destroyed once; the handler does nothing while the chain is unwound. (The frame with MSVC's
// own runtime doing the catch: tests/guest/msvc_callback_test.cpp.)
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/platform/contained_call_probe_win32.h"

extern "C" EXCEPTION_DISPOSITION __cdecl QorSehContainHandler(EXCEPTION_RECORD* record, void* frame,
                                                              CONTEXT* context, void* dispatcher);

namespace {

using platformtest::ProbeContainedCall;

constexpr DWORD kMsvcCxxException = 0xE06D7363;

// A thrown object's throw information as MSVC lays it out (32-bit), with a destructor that
// counts: called as __thiscall, with no argument on the stack, so a plain function will do.
int g_destroyed = 0;
std::string g_order;  // 'u': a callee's registration unwound, 'd': the thrown object destroyed
void CountDestroyed() {
  ++g_destroyed;
  g_order += 'd';
}
struct ThrowInfo {
  uint32_t attributes;
  void* destructor;
  void* forwardCompat;
  void* catchableTypes;
};
const ThrowInfo kThrowInfo = {0, reinterpret_cast<void*>(&CountDestroyed), nullptr, nullptr};
int g_object = 0;

EXCEPTION_RECORD MsvcRecord(ULONG_PTR magic, DWORD flags) {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = kMsvcCxxException;
  record.ExceptionFlags = flags;
  record.NumberParameters = 3;
  record.ExceptionInformation[0] = magic;
  record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(&g_object);
  record.ExceptionInformation[2] = reinterpret_cast<ULONG_PTR>(&kThrowInfo);
  return record;
}

template <ULONG_PTR Magic>
int __cdecl RaisesMsvcException(const WCHAR*) {
  const EXCEPTION_RECORD record = MsvcRecord(Magic, 0);
  RaiseException(record.ExceptionCode, EXCEPTION_NONCONTINUABLE, record.NumberParameters,
                 record.ExceptionInformation);
  return 0;
}

// A callee's own exception registration, as an MSVC frame of the callback would have: its handler
// notes that it was called to unwind.
struct Registration {
  Registration* next;
  void* handler;
};
EXCEPTION_DISPOSITION __cdecl NoteUnwind(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
  if ((record->ExceptionFlags & EXCEPTION_UNWINDING) != 0) g_order += 'u';
  return ExceptionContinueSearch;
}
int __cdecl RaisesUnderARegistration(const WCHAR* text) {
  Registration registration{nullptr, reinterpret_cast<void*>(&NoteUnwind)};
  __asm__ volatile(
      "movl %%fs:0, %%eax\n"
      "movl %%eax, (%0)\n"
      "movl %0, %%fs:0\n"
      :
      : "r"(&registration)
      : "eax", "memory");
  return RaisesMsvcException<0x19930520>(text);  // never returns: the frame resumes above
}

int __cdecl Returns(const WCHAR*) { return 0; }
// Returns with the direction flag set, against the calling convention.
int __cdecl ReturnsBackwards(const WCHAR*) {
  __asm__ volatile("std" ::: "memory");
  return 0;
}
int __stdcall StdcallReturns(const WCHAR*) { return 0; }
template <ULONG_PTR Magic>
int __stdcall StdcallRaises(const WCHAR* text) {
  return RaisesMsvcException<Magic>(text);
}

struct Case {
  const char* name;
  HookLogCallback callback;
  bool returns;
};

TEST(ContainedCallTest, KeepsTheMachineStateOnEveryWayOut) {
  const Case cases[] = {
      {"plain return", &Returns, true},
      {"return with the direction flag set", &ReturnsBackwards, true},
      {"__stdcall return", reinterpret_cast<HookLogCallback>(&StdcallReturns), true},
      {"VC6 magic", &RaisesMsvcException<0x19930520>, false},
      {"VC7 magic", &RaisesMsvcException<0x19930521>, false},
      {"VC8 magic", &RaisesMsvcException<0x19930522>, false},
      {"__stdcall, VC6 magic", reinterpret_cast<HookLogCallback>(&StdcallRaises<0x19930520>),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_destroyed = 0;
    const auto probed = ProbeContainedCall(c.callback, L"text");
    EXPECT_EQ(probed.returned, c.returns);
    EXPECT_TRUE(KeptMachineState(probed));
    EXPECT_EQ(g_destroyed, c.returns ? 0 : 1);
  }
}

// The frame's own road (the thrower's image imports no __CxxFrameHandler3): the callee's
// registrations are unwound first, then the thrown object is destroyed, once.
TEST(ContainedCallTest, UnwindsTheCalleeBeforeDestroyingTheThrownObject) {
  g_destroyed = 0;
  g_order.clear();
  const auto probed = ProbeContainedCall(&RaisesUnderARegistration, L"text");
  EXPECT_FALSE(probed.returned);
  EXPECT_EQ(g_order, "ud");
  EXPECT_EQ(probed.after.chain, probed.before.chain);
  EXPECT_EQ(probed.after.esp, probed.before.esp);
}

// Called while the chain is unwound past the frame (an exception that a handler further up
// took), the handler neither unwinds nor destroys: it only lets the unwind go on.
TEST(ContainedCallTest, DoesNothingWhileTheChainIsUnwound) {
  for (const DWORD flags : {DWORD{EXCEPTION_UNWINDING}, DWORD{EXCEPTION_EXIT_UNWIND},
                            DWORD{EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND}}) {
    g_destroyed = 0;
    EXCEPTION_RECORD record = MsvcRecord(0x19930520, flags);
    EXPECT_EQ(QorSehContainHandler(&record, nullptr, nullptr, nullptr), ExceptionContinueSearch);
    EXPECT_EQ(g_destroyed, 0);
  }
}

}  // namespace
