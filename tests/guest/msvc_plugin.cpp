// A plugin built for MSVC's ABI (clang-cl, lld-link), with MSVC's C++ exceptions and no C runtime:
// its throw and its frame handlers are vcruntime140.dll's (_CxxThrowException,
// __CxxFrameHandler3). Its callbacks throw through two frames with a local that counts its
// destructor, rethrow from a catch, throw another object inside a catch, are __stdcall by
// mistake, or write to address 0. Every thrown object notes its making and its destruction in
// one event log, with the locals' destructors: 'm' made, 'c' copied, 'd' destroyed, 'l' a local
// destroyed, 'r' a catch block entered. Its dispatcher calls a message-queue callback under a
// __try/__except that takes every structured exception, as a host's queue may.
using Wchar = wchar_t;

namespace {

volatile long g_locals = 0;  // destructors of the throwers' locals that ran
volatile long g_thrown = 0;  // destructors of thrown objects that ran

constexpr int kMostEvents = 63;
char g_events[kMostEvents + 1] = {};
int g_eventCount = 0;

void Note(char event) {
  if (g_eventCount < kMostEvents) g_events[g_eventCount++] = event;
  g_events[g_eventCount] = '\0';
}

struct Local {
  ~Local() {
    g_locals = g_locals + 1;
    Note('l');
  }
};

struct Thrown {
  explicit Thrown(int c) : code(c) { Note('m'); }
  Thrown(const Thrown& other) : code(other.code) { Note('c'); }
  ~Thrown() {
    g_thrown = g_thrown + 1;
    Note('d');
  }
  int code;
};

__declspec(noinline) void Throw(int code) {
  Local local;
  throw Thrown(code);
}

}  // namespace

// Two locals on the way out, one thrown object.
extern "C" __declspec(dllexport) int __cdecl MsvcThrowingCallback(const Wchar*) {
  Local local;
  Throw(7);
  return 0;
}

// The common "log and pass it on": the same object goes on up.
extern "C" __declspec(dllexport) int __cdecl MsvcRethrowingCallback(const Wchar*) {
  Local local;
  try {
    Throw(7);
  } catch (...) {
    Note('r');
    throw;
  }
  return 0;
}

// A second object thrown from inside the catch of the first.
extern "C" __declspec(dllexport) int __cdecl MsvcThrowsInCatchCallback(const Wchar*) {
  Local local;
  try {
    Throw(7);
  } catch (const Thrown& first) {
    Note('r');
    throw Thrown(first.code + 1);
  }
  return 0;
}

// __stdcall: pops its argument on return, where the module's callbacks are __cdecl.
extern "C" __declspec(dllexport) int __stdcall MsvcStdcallCallback(const Wchar*) { return 0; }
extern "C" __declspec(dllexport) int __stdcall MsvcStdcallThrowingCallback(const Wchar*) {
  Local local;
  Throw(7);
  return 0;
}

// The plugin's own catch: 7 when MSVC's throw works in this process at all.
extern "C" __declspec(dllexport) int __cdecl MsvcCatchesItsOwn() {
  try {
    Throw(7);
  } catch (const Thrown& thrown) {
    return thrown.code;
  }
  return 0;
}

extern "C" __declspec(dllexport) int __cdecl MsvcNullWriteCallback(const Wchar*) {
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}

using QueueCallback = int(__cdecl*)(const Wchar* payload, void* context);

volatile long g_dispatchFaults = 0;  // exceptions the dispatcher took

// callback(payload, context), or -1 when a structured exception left it.
extern "C" __declspec(dllexport) int __cdecl MsvcDispatchCatchingAll(QueueCallback callback,
                                                                     const Wchar* payload,
                                                                     void* context) {
  volatile int result = -1;
  __try {
    result = callback(payload, context);
  } __except (1) {  // EXCEPTION_EXECUTE_HANDLER
    g_dispatchFaults = g_dispatchFaults + 1;
  }
  return result;
}

extern "C" __declspec(dllexport) long __cdecl MsvcDispatchFaults() { return g_dispatchFaults; }

extern "C" __declspec(dllexport) long __cdecl MsvcLocalsDestroyed() { return g_locals; }
extern "C" __declspec(dllexport) long __cdecl MsvcThrownDestroyed() { return g_thrown; }
extern "C" __declspec(dllexport) const char* __cdecl MsvcEvents() { return g_events; }
extern "C" __declspec(dllexport) void __cdecl MsvcResetCounts() {
  g_locals = 0;
  g_thrown = 0;
  g_eventCount = 0;
  g_events[0] = '\0';
  g_dispatchFaults = 0;
}
